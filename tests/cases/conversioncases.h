/*
 * Lists inputs and expected results for the conversions between a box's text and its stored bytes,
 * and for the note on what a save makes of a text. The tables build on each other: a text is read
 * by the rules of readCases, rounded as in roundCases, and only then checked against the range of
 * its kind, so changing one rule can affect rows in several tables.
 */
#pragma once

// The conversions' cases, shared by the Qt Test suite and the plain runner
// that checks the Windows build under Wine.
#include "savestate/fieldmap.h"

#include <limits>
#include <string_view>

namespace cases {

using savestate::FieldKind;

struct FieldTextCase {
    const char *name;
    FieldKind kind;
    // A string_view made from a plain literal ends at the first zero byte, so rows whose bytes
    // hold a zero give the length: {"\x00", 1} is one byte, "\x00" alone would be empty.
    std::string_view bytes;  // low byte first
    const char *text;
};
// Values are unsigned: E7 03 is 231 + 3 * 256 = 999. In 00 80 02 the low word is 32768 and the top
// byte adds 131072, giving 163840; a low word taken as signed would give 98304.
inline constexpr FieldTextCase fieldTextCases[] = {
    {"byte 0", FieldKind::Byte, {"\x00", 1}, "0"},
    {"byte 255", FieldKind::Byte, "\xFF", "255"},
    {"word FF FF", FieldKind::Word, "\xFF\xFF", "65535"},
    {"word 00 80 is unsigned", FieldKind::Word, {"\x00\x80", 2}, "32768"},
    {"word E7 03", FieldKind::Word, "\xE7\x03", "999"},
    {"triple 12 00 01", FieldKind::Triple, {"\x12\x00\x01", 3}, "65554"},
    {"triple FF FF FF", FieldKind::Triple, "\xFF\xFF\xFF", "16777215"},
    {"triple zero", FieldKind::Triple, {"\x00\x00\x00", 3}, "0"},
    {"triple word with high bit", FieldKind::Triple, {"\x00\x80\x02", 3}, "163840"},
};

// What a text too large for a double reads as; encodeCases expects such a number to be refused.
inline constexpr double inf = std::numeric_limits<double>::infinity();

struct ReadCase {
    const char *name;
    const char *text;  // UTF-8
    double number;
};
// No text is refused here: reading stops at the first character that does not fit, and gives 0
// where no number was found. Blanks, tabs and line feeds are skipped even between digits, but a
// carriage return or a comma ends the number. 1234567890E300 is about 1.2E309, above the largest
// double, though its exponent alone would fit.
inline constexpr ReadCase readCases[] = {
    {"empty", "", 0.0},
    {"plain", "42", 42.0},
    {"letters after", "12abc", 12.0},
    {"letters first", "abc12", 0.0},
    {"digits split by blanks", "1 2", 12.0},
    {"tabs and line feeds skipped", "\t3\n4 ", 34.0},
    {"carriage return stops", "3\r4", 3.0},
    {"sign", "-5", -5.0},
    {"plus sign", "+7", 7.0},
    {"sign then blank", "- 5", -5.0},
    {"fraction", "2.5", 2.5},
    {"fraction with more digits", "12.75", 12.75},
    {"fraction only", ".5", 0.5},
    {"second point stops", "1.2.3", 1.2},
    {"comma stops", "2,5", 2.0},
    {"exponent E", "1E3", 1000.0},
    {"exponent d lower case", "2d2", 200.0},
    {"negative exponent", "15e-1", 1.5},
    {"exponent without digits", "7E", 7.0},
    {"exponent sign without digits", "7E+", 7.0},
    {"too large", "1E999", inf},
    {"too large, negative", "-1E999", -inf},
    {"too large by its digits", "1234567890E300", inf},
    {"too small", "1E-999", 0.0},
    {"too small with many leading digits", "0.00001E-999", 0.0},
    {"hexadecimal", "&HFF", 255.0},
    {"hexadecimal stops at non-digit", "&h1Fz9", 31.0},
    {"hexadecimal without digits", "&H", 0.0},
    {"lone sign", "-", 0.0},
    {"lone point", ".", 0.0},
    {"full-width digits are not digits", "\xEF\xBC\x91", 0.0},
};

struct RoundCase {
    const char *name;
    double number;
    double rounded;
};
// Halves go to the even neighbour: 2.5 gives 2, but 3.5 gives 4.
inline constexpr RoundCase roundCases[] = {
    {"2.5", 2.5, 2.0},   {"3.5", 3.5, 4.0},   {"-0.5", -0.5, 0.0},     {"-1.5", -1.5, -2.0},
    {"-0.4", -0.4, 0.0}, {"2.6", 2.6, 3.0},   {"255.5", 255.5, 256.0},
};

struct EncodeCase {
    const char *name;
    FieldKind kind;
    const char *text;
    bool fits;
    // Empty where fits is false.
    std::string_view bytes;  // low byte first, as wide as the kind
};
inline constexpr EncodeCase encodeCases[] = {
    {"byte 2.5 stores 2", FieldKind::Byte, "2.5", true, "\x02"},
    {"byte 3.5 stores 4", FieldKind::Byte, "3.5", true, "\x04"},
    {"byte -0.4 stores 0", FieldKind::Byte, "-0.4", true, {"\x00", 1}},
    {"byte 255", FieldKind::Byte, "255", true, "\xFF"},
    {"byte 255.5 overflows", FieldKind::Byte, "255.5", false, {}},
    {"byte 256 overflows", FieldKind::Byte, "256", false, {}},
    {"byte -1 overflows", FieldKind::Byte, "-1", false, {}},
    {"word -5", FieldKind::Word, "-5", true, "\xFB\xFF"},
    {"word 999", FieldKind::Word, "999", true, "\xE7\x03"},
    {"word -256", FieldKind::Word, "-256", true, {"\x00\xFF", 2}},
    {"word 65535", FieldKind::Word, "65535", true, "\xFF\xFF"},
    {"word -257 refused", FieldKind::Word, "-257", false, {}},
    {"word 65536 refused", FieldKind::Word, "65536", false, {}},
    {"word 1E999 refused", FieldKind::Word, "1E999", false, {}},
    {"triple 200", FieldKind::Triple, "200", true, {"\xC8\x00\x00", 3}},
    {"triple 9999", FieldKind::Triple, "9999", true, {"\x0F\x27\x00", 3}},
    {"triple seven nines", FieldKind::Triple, "9999999", true, "\x7F\x96\x98"},
    {"triple -1", FieldKind::Triple, "-1", true, "\xFF\xFF\xFF"},
    {"triple 16777215", FieldKind::Triple, "16777215", true, "\xFF\xFF\xFF"},
    {"triple 16777216 refused", FieldKind::Triple, "16777216", false, {}},
    {"triple -1E999 refused", FieldKind::Triple, "-1E999", false, {}},
};

struct ReadingCase {
    const char *name;
    FieldKind kind;
    const char *text;
    // True for the empty text as well, which still has an explanation, so neither field can be
    // derived from the other.
    bool storedAsItReads;
    const char *explanation;
};
// The number read is named when it would be written differently from the text, the value stored
// when rounding or wrapping changes it: 2.50 needs both parts, 2.5 only the second. For a triple,
// -5 is stored as 16777216 - 5 = 16777211.
inline constexpr ReadingCase readingCases[] = {
    {"plain level", FieldKind::Byte, "42", true, ""},
    {"largest word", FieldKind::Word, "65535", true, ""},
    {"empty", FieldKind::Word, "", true, "empty: a save stores 0"},
    {"letters after", FieldKind::Triple, "12abc", false, "reads as 12"},
    {"blanks between", FieldKind::Triple, "1 2", false, "reads as 12"},
    {"leading zero", FieldKind::Byte, "07", false, "reads as 7"},
    {"half", FieldKind::Byte, "2.5", false, "a save stores 2"},
    {"fraction shown with its point", FieldKind::Word, "2.50", false, "reads as 2.5; a save stores 2"},
    {"negative gold", FieldKind::Triple, "-5", false, "a save stores 16777211"},
    {"not a number", FieldKind::Word, "abc", false, "reads as 0"},
    {"level too high", FieldKind::Byte, "256", false, "a save will refuse this: 256 is not between 0 and 255"},
    {"exponent", FieldKind::Word, "1E2x", false, "reads as 100"},
};

// Locales whose decimal point is a comma, by the names each system knows
// them by. The suites switch to the first that exists: a conversion that
// asks the C library's locale then reads "12.75" as 12 and writes 2.5 as
// "2,5".
inline constexpr const char *commaLocaleNames[] = {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "German"};

}  // namespace cases
