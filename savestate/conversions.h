#pragma once

#include "fieldmap.h"
#include "stateerror.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace savestate {

// A word as read from the file (signed 16 bits), taken unsigned: 0-65535.
std::int64_t WordValue(std::int16_t word);

// A triple from the word at its offset and the byte after it: 0-16,777,215.
std::int64_t TripleValue(std::int16_t word, std::uint8_t high);

// The leading number of a box's text (UTF-8). Blanks, tabs and line feeds
// anywhere are skipped; then a sign, digits, a fraction and an E or D
// exponent, or "&H" and hexadecimal digits. Text that does not begin with a
// number reads as 0. A number too large for a double reads as an infinity.
// The process's locale plays no part.
double readBoxNumber(std::string_view text);

// Rounds to the nearest integer; exactly one half goes to the even neighbour.
double roundHalfEven(double number);

// The numbers a box of each kind may hold after rounding.
struct NumberRange {
    std::int64_t lowest;
    std::int64_t highest;
};
NumberRange numberRange(FieldKind kind);

// The stored bytes for a box's number, low byte first, or nothing when the
// rounded number is outside numberRange(kind). Negative word and triple
// numbers store their two's complement.
using Encoded = std::array<std::uint8_t, 3>;
std::optional<Encoded> encodeNumber(FieldKind kind, double number);

// What a save will make of a box's text: whether it stores the text as it
// reads, and if not, why ("reads as 12", "a save stores 2", "a save will
// refuse this: 256 is not between 0 and 255").
struct BoxReading {
    bool storedAsItReads;
    std::string explanation;
};
BoxReading readingOf(FieldKind kind, std::string_view text, const Translate &translate = {});

// The text a box shows for the bytes of a field, low byte first.
std::string fieldText(FieldKind kind, const std::uint8_t *bytes);

// A number as the tooltips show it: up to 16 significant digits, "." as
// the decimal point.
std::string numberText(double number);

}  // namespace savestate
