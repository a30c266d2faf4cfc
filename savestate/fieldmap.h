#pragma once

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace savestate {

enum class FieldKind { Byte, Word, Triple };

// One editable value of a savestate: where it lives and which box shows it.
struct Field {
    const char *box;    // box name as the editor spells it, e.g. "txtHPL(1)"
    const char *label;  // caption of the label beside the box
    std::int64_t offset;
    FieldKind kind;
};

enum class FillGroup : unsigned {
    Formulas = 1u << 0,
    Special = 1u << 1,
    Ingredients = 1u << 2,
    Weapons = 1u << 3,
    Items = 1u << 4,
};
Q_DECLARE_FLAGS(FillGroups, FillGroup)
Q_DECLARE_OPERATORS_FOR_FLAGS(FillGroups)

// A run of bytes or words that a save can overwrite with one constant.
struct FillRange {
    std::int64_t firstOffset;
    int count;            // number of units
    FieldKind unit;       // Byte or Word
    std::uint16_t value;  // written into every unit
    FillGroup group;
};

struct FillGroupName {
    const char *name;
    FillGroup group;
};

inline constexpr std::size_t fieldCount = 21;

// Every field, in the order a load reads them.
std::span<const Field> fields();

// Every fill range, in the order a save writes them.
std::span<const FillRange> fillRanges();

std::span<const FillGroupName> fillGroupNames();

const Field *findField(const QString &box);

// The group names accepted on a command line: each name, "all" or "none".
// Returns nothing when a name is unknown, and sets unknownName.
std::optional<FillGroups> parseFillGroups(const QStringList &names, QString *unknownName = nullptr);

int fieldWidth(FieldKind kind);

// One past the highest byte any field touches: a savestate is at least this long.
// Every field and fill range lies in this head of the file.
inline constexpr std::int64_t minimumStateSize = 23414;
inline constexpr std::int64_t stateHeadSize = minimumStateSize;

// Every savestate the emulator writes begins with this text, then its
// version ("0.6", "143" ...), the byte 0x1A and a version byte.
inline constexpr char savestateSignature[] = "ZSNES Save State File V";

// Whether a file's first bytes look like a savestate's.
bool looksLikeSavestate(const QByteArray &head);

}  // namespace savestate
