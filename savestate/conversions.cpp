#include "conversions.h"

#include "stateerror.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace savestate {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

int hexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    return (c.toUpper().unicode() - u'A') + 10;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isSkippedBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// strtod in the "C" locale, so that "." is the decimal point whatever the
// user's locale says.
double parseCDouble(const std::string &text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

std::int64_t WordValue(std::int16_t word)
{
    return static_cast<std::uint16_t>(word);
}

std::int64_t TripleValue(std::int16_t word, std::uint8_t high)
{
    return std::int64_t{high} * 65536 + WordValue(word);
}

double readBoxNumber(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (!isSkippedBlank(c))
            compact.append(c);
    }

    if (compact.left(2).toUpper() == QLatin1String("&H")) {
        double value = 0;
        for (qsizetype i = 2; i < compact.size() && isHexDigit(compact[i]); ++i)
            value = value * 16 + hexDigitValue(compact[i]);
        return value;
    }

    // Copy the longest prefix that has the shape of a decimal number.
    std::string number;
    qsizetype i = 0;
    auto take = [&](auto accepts) {
        while (i < compact.size() && accepts(compact[i]))
            number += char(compact[i++].unicode());
    };
    if (i < compact.size() && (compact[i] == u'+' || compact[i] == u'-'))
        number += char(compact[i++].unicode());
    const auto mantissaStart = number.size();
    take(isAsciiDigit);
    if (i < compact.size() && compact[i] == u'.') {
        number += '.';
        ++i;
        take(isAsciiDigit);
    }
    bool hasDigits = false;
    for (auto k = mantissaStart; k < number.size(); ++k)
        hasDigits = hasDigits || (number[k] >= '0' && number[k] <= '9');
    if (!hasDigits)
        return 0;

    if (i < compact.size() && QStringLiteral("EeDd").contains(compact[i])) {
        std::string exponent = "e";
        qsizetype j = i + 1;
        if (j < compact.size() && (compact[j] == u'+' || compact[j] == u'-'))
            exponent += char(compact[j++].unicode());
        const auto exponentDigits = exponent.size();
        while (j < compact.size() && isAsciiDigit(compact[j]))
            exponent += char(compact[j++].unicode());
        if (exponent.size() > exponentDigits)
            number += exponent;
    }
    return parseCDouble(number);
}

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
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded));
    return Encoded{std::uint8_t(bits & 0xFF), std::uint8_t((bits >> 8) & 0xFF),
                   std::uint8_t((bits >> 16) & 0xFF)};
}

QString fieldText(FieldKind kind, const std::uint8_t *bytes)
{
    switch (kind) {
    case FieldKind::Byte:
        return QString::number(bytes[0]);
    case FieldKind::Word:
        return QString::number(WordValue(std::int16_t(bytes[0] | (bytes[1] << 8))));
    case FieldKind::Triple:
        return QString::number(TripleValue(std::int16_t(bytes[0] | (bytes[1] << 8)), bytes[2]));
    }
    return {};
}

BoxReading readingOf(FieldKind kind, const QString &text)
{
    if (text.isEmpty())
        return {true, QStringLiteral("empty: a save stores 0")};
    const double number = readBoxNumber(text);
    const std::optional<Encoded> bytes = encodeNumber(kind, number);
    if (!bytes) {
        const NumberRange range = numberRange(kind);
        return {false, QStringLiteral("a save will refuse this: %1 is not in %2–%3")
                           .arg(printable(text), groupedNumber(range.lowest), groupedNumber(range.highest))};
    }
    const QString stored = fieldText(kind, bytes->data());
    if (stored == text)
        return {true, QString()};
    const QString reading = QString::number(number, 'g', 16);
    QStringList parts;
    if (reading != text)
        parts += QStringLiteral("reads as %1").arg(reading);
    if (stored != reading)
        parts += QStringLiteral("a save stores %1").arg(stored);
    return {false, parts.join(QStringLiteral("; "))};
}

}  // namespace savestate
