// Properties of the box-number reader and the field encoders, for any input:
// reading never fails; the decimal text of any integer in a field's range
// reads back as that integer and stores bytes that show it again.
#include "savestate/conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace savestate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const double number = readBoxNumber(text);
    if (std::isnan(number))
        std::abort();
    for (FieldKind kind : {FieldKind::Byte, FieldKind::Word, FieldKind::Triple}) {
        const auto bytes = encodeNumber(kind, number);
        if (bytes)
            (void)fieldText(kind, bytes->data());
    }

    if (size < 4)
        return 0;
    std::uint32_t raw = 0;
    std::memcpy(&raw, data, 4);
    for (FieldKind kind : {FieldKind::Byte, FieldKind::Word, FieldKind::Triple}) {
        const NumberRange range = numberRange(kind);
        const std::int64_t value = range.lowest + std::int64_t(raw % std::uint32_t(range.highest - range.lowest + 1));
        const QString decimal = QString::number(value);
        if (readBoxNumber(decimal) != double(value))
            std::abort();
        const auto bytes = encodeNumber(kind, readBoxNumber(decimal));
        if (!bytes)
            std::abort();
        const std::int64_t mask = (std::int64_t{1} << (8 * fieldWidth(kind))) - 1;
        if (fieldText(kind, bytes->data()) != QString::number(value & mask))
            std::abort();
    }
    return 0;
}
