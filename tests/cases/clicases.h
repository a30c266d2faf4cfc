#pragma once

// vantorra-cli's cases, shared by the Qt Test suite and the runner that
// drives vantorra-cli.exe under Wine.
#include <array>

namespace cases {

// What "show" prints for the demo savestate.
inline constexpr const char *demoShown =
    "txtPetals\t1284\ntxtJewel\t37\ntxtGold\t48210\ntxtCredit\t3150\n"
    "txtHPL(0)\t298\ntxtHPR(0)\t342\ntxtAttack(0)\t87\ntxtDefense(0)\t64\n"
    "txtMDEF(0)\t41\ntxtEvade(0)\t12\ntxtHit(0)\t94\ntxtLevel(0)\t23\ntxtSkill\t4\n"
    "txtHPL(1)\t255\ntxtHPR(1)\t280\ntxtAttack(1)\t73\ntxtDefense(1)\t58\n"
    "txtMDEF(1)\t36\ntxtEvade(1)\t18\ntxtHit(1)\t89\ntxtLevel(1)\t22\n";

// Command lines that fail; "FILE" stands for the demo savestate. Each
// exits with its status, says one line on standard error that starts as
// given, prints nothing and touches nothing.
struct CliErrorCase {
    const char *name;
    std::array<const char *, 5> arguments;  // up to the first nullptr
    int exitCode;
    const char *errorStart;
};
inline constexpr CliErrorCase cliErrorCases[] = {
    {"value out of range", {"set", "FILE", "txtGold=5", "txtLevel(1)=256"}, 1,
     "vantorra-cli: txtLevel(1): 256 is not between 0 and 255"},
    {"missing file", {"show", "nowhere.zs1"}, 1, "vantorra-cli: nowhere.zs1: does not exist"},
    {"unknown box", {"set", "FILE", "txtArmour=5"}, 2, "vantorra-cli: unknown box \"txtArmour\""},
    {"box without =", {"set", "FILE", "txtGold"}, 2, "vantorra-cli: \"txtGold\" is not BOX=TEXT"},
    {"unknown group", {"set", "FILE", "--fill", "items,armour"}, 2, "vantorra-cli: unknown fill group \"armour\""},
    {"unknown command", {"edit", "FILE"}, 2, "vantorra-cli: unknown command \"edit\""},
    {"no file", {"show"}, 2, "vantorra-cli: show needs a FILE"},
    {"unknown option", {"show", "FILE", "--colour"}, 2, "vantorra-cli: unknown option"},
    {"box given twice", {"set", "FILE", "txtGold=5", "txtGold=6"}, 2, "vantorra-cli: box \"txtGold\" is given twice"},
    {"force on show", {"show", "FILE", "--force"}, 2, "vantorra-cli: --force is for \"set\" only"},
    {"line feed in a text", {"set", "FILE", "txtLevel(0)=3\n00"}, 1,
     "vantorra-cli: txtLevel(0): 3\\n00 is not between 0 and 255"},
};

// A set that saves: the boxes it gives, and lines its output holds.
inline constexpr std::array<const char *, 7> cliSetArguments = {"set",        "FILE",   "txtLevel(1)=41.5", "txtGold=-1",
                                                                 "txtHPR(0)=", "--fill", "weapons,special"};
inline constexpr std::array<const char *, 3> cliSetPrints = {"txtLevel(1)\t42\n", "txtGold\t16777215\n",
                                                             "txtHPR(0)\t0\n"};

}  // namespace cases
