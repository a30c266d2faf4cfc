// Properties of the box-number reader and the field encoders, for any input:
// reading never fails; the decimal text of any integer in a field's range
// reads back as that integer and stores bytes that show it again.
#include "property.h"

#include "savestate/conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace savestate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const double number = readBoxNumber(text);
    check(!std::isnan(number), "a text read as NaN");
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
        const std::string decimal = std::to_string(value);
        // The messages are built only when a property fails: this loop runs
        // millions of times.
        const double read = readBoxNumber(decimal);
        if (read != double(value))
            propertyFailed(decimal + " does not read as itself");
        const auto bytes = encodeNumber(kind, read);
        if (!bytes)
            propertyFailed(decimal + " is refused though in range");
        const std::int64_t mask = (std::int64_t{1} << (8 * fieldWidth(kind))) - 1;
        const std::string shown = fieldText(kind, bytes->data());
        if (shown != std::to_string(value & mask))
            propertyFailed(decimal + " is shown as " + shown);
    }
    return 0;
}
