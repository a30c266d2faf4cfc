#include "demostate.h"

#include "savestate/process.h"

#include <QString>

#include <cstdint>

using namespace savestate;

namespace {

constexpr qsizetype demoStateSize = 274'830;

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

QByteArray makeDemoState()
{
    QByteArray state(demoStateSize, Qt::Uninitialized);
    std::uint32_t noise = 0x2545F491u;  // xorshift32: the same bytes on every run
    for (char &byte : state) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        byte = char(noise >> 24);
    }
    const QByteArray header = QByteArray(savestateSignature) + "143\x1A\x8F";
    state.replace(0, header.size(), header);
    for (const DemoValue &value : demoValues) {
        const Field *field = findField(QString::fromLatin1(value.box));
        putField(state, *field, readBoxNumber(QString::fromLatin1(value.text)));
    }
    return state;
}
