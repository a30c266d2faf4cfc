#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace savestate {

// Bytes of a savestate, or of its head, held in memory.
using Bytes = std::vector<std::uint8_t>;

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

// A set of fill groups.
class FillGroups {
public:
    constexpr FillGroups() = default;
    constexpr FillGroups(FillGroup group) : bits_(unsigned(group)) {}
    constexpr bool testFlag(FillGroup group) const { return (bits_ & unsigned(group)) != 0; }
    constexpr unsigned toInt() const { return bits_; }
    constexpr FillGroups &operator|=(FillGroups other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    friend constexpr FillGroups operator|(FillGroups a, FillGroups b) { return a |= b; }
    friend constexpr bool operator==(FillGroups, FillGroups) = default;

private:
    unsigned bits_ = 0;
};
constexpr FillGroups operator|(FillGroup a, FillGroup b) { return FillGroups(a) | FillGroups(b); }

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

const Field *findField(std::string_view box);

// The place of a box in fields(), or nothing for an unknown name.
std::optional<std::size_t> fieldIndex(std::string_view box);

// The group names accepted on a command line: each name, "all" or "none".
// Returns nothing when a name is unknown, and sets unknownName.
std::optional<FillGroups> parseFillGroups(std::span<const std::string> names, std::string *unknownName = nullptr);

int fieldWidth(FieldKind kind);

// One past the highest byte any field touches: a savestate is at least this long.
// Every field and fill range lies in this head of the file.
inline constexpr std::int64_t minimumStateSize = 23414;
inline constexpr std::int64_t stateHeadSize = minimumStateSize;

// Every savestate the emulator writes begins with this text, then its
// version ("0.6", "143" ...), the byte 0x1A and a version byte.
inline constexpr char savestateSignature[] = "ZSNES Save State File V";

// Whether a file's first bytes look like a savestate's.
bool looksLikeSavestate(std::span<const std::uint8_t> head);

// The text of every box, one for each entry of fields() and in its order;
// a box can also be reached by its name.
class FieldTexts {
public:
    std::string &operator[](std::size_t field) { return texts_[field]; }
    const std::string &operator[](std::size_t field) const { return texts_[field]; }
    // The text of a named box; the name must be one of fields().
    std::string &operator[](std::string_view box);
    const std::string &operator[](std::string_view box) const;
    bool operator==(const FieldTexts &) const = default;

private:
    std::array<std::string, fieldCount> texts_;
};

}  // namespace savestate
