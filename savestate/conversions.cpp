/*
 * Turns the text of an editing box into the bytes a savestate holds, and those bytes back into
 * text. Typed text goes through readBoxNumber to a double; encodeNumber then rounds it, checks it
 * against numberRange and splits it into bytes, while fieldText goes the other way. readingOf runs
 * that whole round trip and compares the outcome with what was typed, so its hints follow the same
 * rules as the encoding itself. The functions share no state and can be called in any order.
 */
#include "conversions.h"

#include "decimal.h"

#include <cmath>

namespace savestate {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Lower-case letters come after upper-case ones in ASCII, so one comparison tells them apart;
    // c must already have passed isHexDigit.
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isSkippedBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::int64_t WordValue(std::int16_t word)
{
    // The unsigned cast drops the sign: a word of -1 (FF FF) gives 65535.
    return static_cast<std::uint16_t>(word);
}

std::int64_t TripleValue(std::int16_t word, std::uint8_t high)
{
    return std::int64_t{high} * 65536 + WordValue(word);
}

double readBoxNumber(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isSkippedBlank(c))
            compact += c;
    }

    // The ampersand must come first: "-&H10" falls through to the decimal path and reads as 0.
    // "&HFFz" stops at the z and gives 255. Summing in a double keeps a long run of digits from
    // wrapping round to a small, acceptable number.
    if (compact.size() >= 2 && compact[0] == '&' && (compact[1] == 'H' || compact[1] == 'h')) {
        double value = 0;
        for (std::size_t i = 2; i < compact.size() && isHexDigit(compact[i]); ++i)
            value = value * 16 + hexDigitValue(compact[i]);
        return value;
    }

    // Copy the longest prefix that has the shape of a decimal number.
    std::string number;
    std::size_t i = 0;
    auto take = [&](auto accepts) {
        while (i < compact.size() && accepts(compact[i]))
            number += compact[i++];
    };
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-'))
        number += compact[i++];
    const auto mantissaStart = number.size();
    take(isAsciiDigit);
    if (i < compact.size() && compact[i] == '.') {
        number += '.';
        ++i;
        take(isAsciiDigit);
    }
    bool hasDigits = false;
    for (auto k = mantissaStart; k < number.size(); ++k)
        hasDigits = hasDigits || isAsciiDigit(number[k]);
    // A lone sign or point leaves nothing to convert, so decimalValue never sees such text.
    if (!hasDigits)
        return 0;

    // The exponent is built apart and joined only if it has digits, so "5E+" reads as 5. The
    // letter becomes "e", which makes "1D3" 1000.
    if (i < compact.size() && std::string_view("EeDd").find(compact[i]) != std::string_view::npos) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < compact.size() && (compact[j] == '+' || compact[j] == '-'))
            exponent += compact[j++];
        const auto exponentDigits = exponent.size();
        while (j < compact.size() && isAsciiDigit(compact[j]))
            exponent += compact[j++];
        if (exponent.size() > exponentDigits)
            number += exponent;
    }
    return decimalValue(number);
}

// 2.5 is halved to 1.25, rounded to 1 and doubled to 2; 3.5 goes through 1.75 and 2 to 4.
double roundHalfEven(double number)
{
    // std::round takes halves away from zero; an exact half goes to the even
    // neighbour instead, which is twice the rounded half of the number.
    if (std::fabs(number - std::trunc(number)) == 0.5)
        return 2.0 * std::round(number / 2.0);
    return std::round(number);
}

NumberRange numberRange(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Byte: return {0, 255};
    case FieldKind::Word: return {-256, 65535};
    case FieldKind::Triple: return {-256, 16777215};
    }
    return {0, 0};
}

std::optional<Encoded> encodeNumber(FieldKind kind, double number)
{
    const double rounded = roundHalfEven(number);
    const NumberRange range = numberRange(kind);
    // Written so that NaN fails the check too.
    if (!(rounded >= double(range.lowest) && rounded <= double(range.highest)))
        return std::nullopt;
    // The range check has to come first, because converting an infinity or a huge double to an
    // integer is undefined. -1 becomes FF FF FF, of which a word field uses the first two bytes.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded));
    return Encoded{std::uint8_t(bits & 0xFF), std::uint8_t((bits >> 8) & 0xFF),
                   std::uint8_t((bits >> 16) & 0xFF)};
}

std::string fieldText(FieldKind kind, const std::uint8_t *bytes)
{
    switch (kind) {
    case FieldKind::Byte:
        return std::to_string(bytes[0]);
    case FieldKind::Word:
        return std::to_string(WordValue(std::int16_t(bytes[0] | (bytes[1] << 8))));
    case FieldKind::Triple:
        return std::to_string(TripleValue(std::int16_t(bytes[0] | (bytes[1] << 8)), bytes[2]));
    }
    return {};
}

std::string numberText(double number)
{
    return decimalText(number);
}

BoxReading readingOf(FieldKind kind, std::string_view text, const Translate &translate)
{
    auto say = [&](const char *english) { return translate ? translate(english) : std::string(english); };
    if (text.empty())
        return {true, say("empty: a save stores 0")};
    const double number = readBoxNumber(text);
    const std::optional<Encoded> bytes = encodeNumber(kind, number);
    if (!bytes) {
        const NumberRange range = numberRange(kind);
        const StateError refusal = StateError::boxOutOfRange({}, std::string(text), range.lowest, range.highest);
        return {false, fillIn(say("a save will refuse this: %1"), {refusal.reason(translate)})};
    }
    // Decoding the encoded bytes shows what the box would display after a save and reload: "-1" in
    // a word box comes back as "65535".
    const std::string stored = fieldText(kind, bytes->data());
    if (stored == text)
        return {true, {}};
    const std::string reading = numberText(number);
    std::string explanation;
    if (reading != text)
        explanation = fillIn(say("reads as %1"), {reading});
    // Both parts can apply: "12.7x" in a byte box gives "reads as 12.7; a save stores 13".
    if (stored != reading) {
        if (!explanation.empty())
            explanation += "; ";
        explanation += fillIn(say("a save stores %1"), {stored});
    }
    return {false, explanation};
}

}  // namespace savestate
