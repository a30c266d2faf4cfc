/*
 * Builds the state in layers whose order matters: repeatable noise over the full size first, then
 * the header, then the field values, because the later layers overwrite noise that would otherwise
 * wipe them out.
 */
#include "demostate.h"

#include "savestate/edit.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using namespace savestate;

namespace {

constexpr std::size_t demoStateSize = 274'830;

struct DemoValue {
    const char *box;
    const char *text;
};

// A party halfway through the game.
constexpr DemoValue demoValues[] = {
    {"txtPetals", "1284"},   {"txtJewel", "37"},       {"txtGold", "48210"},   {"txtCredit", "3150"},
    {"txtHPL(0)", "298"},    {"txtHPR(0)", "342"},     {"txtAttack(0)", "87"}, {"txtDefense(0)", "64"},
    {"txtMDEF(0)", "41"},    {"txtEvade(0)", "12"},    {"txtHit(0)", "94"},    {"txtLevel(0)", "23"},
    {"txtSkill", "4"},       {"txtHPL(1)", "255"},     {"txtHPR(1)", "280"},   {"txtAttack(1)", "73"},
    {"txtDefense(1)", "58"}, {"txtMDEF(1)", "36"},     {"txtEvade(1)", "18"},  {"txtHit(1)", "89"},
    {"txtLevel(1)", "22"},
};

}  // namespace

Bytes makeDemoState()
{
    Bytes state(demoStateSize);
    // The seed must not be zero: xorshift never leaves zero, and every noise byte would then be 0.
    std::uint32_t noise = 0x2545F491u;  // xorshift32: the same bytes on every run
    for (std::uint8_t &byte : state) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        byte = std::uint8_t(noise >> 24);
    }
    const std::string header = std::string(savestateSignature) + "143\x1A\x8F";
    std::copy(header.begin(), header.end(), state.begin());
    // The result of findField is dereferenced at once, so each box in demoValues must be a name
    // the field map knows.
    for (const DemoValue &value : demoValues)
        putField(state, *findField(value.box), readBoxNumber(value.text));
    return state;
}
