/*
 * Moves values between a savestate's head in memory and the box texts, and predicts what a save
 * would alter. writeFieldTexts first has readNumbers parse and range-check all the boxes, then
 * stores the numbers through putField and applies the chosen fills through putFill.
 * saveWouldChange and fillsThatWouldWrite run the same writing code on a scratch copy and compare
 * it with the original, so prediction and save cannot drift apart. The spans must reach past the
 * offsets in the field and fill tables, since the writers index them directly.
 */
#include "edit.h"

#include <algorithm>
#include <array>

namespace savestate {

namespace {

bool putNumber(std::span<std::uint8_t> state, std::int64_t offset, FieldKind kind, double number)
{
    const std::optional<Encoded> bytes = encodeNumber(kind, number);
    if (!bytes)
        return false;
    // Only the field's own width is copied; the spare bytes of a byte or word encoding would
    // otherwise overwrite its neighbours.
    for (int i = 0; i < fieldWidth(kind); ++i)
        state[std::size_t(offset + i)] = (*bytes)[std::size_t(i)];
    return true;
}

// Reads every box's number, or the first box whose number a save would
// refuse.
std::optional<StateError> readNumbers(const FieldTexts &texts, std::array<double, fieldCount> &numbers)
{
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const Field &field = fields()[i];
        numbers[i] = readBoxNumber(texts[i]);
        // The encoding is made only to test the range. After a refusal the later entries of
        // numbers stay unset, so callers must not use the array.
        if (!encodeNumber(field.kind, numbers[i])) {
            const NumberRange range = numberRange(field.kind);
            return StateError::boxOutOfRange(field.box, texts[i], range.lowest, range.highest);
        }
    }
    return std::nullopt;
}

}  // namespace

bool PutWord(std::span<std::uint8_t> state, std::int64_t offset, double number)
{
    return putNumber(state, offset, FieldKind::Word, number);
}

bool PutTriple(std::span<std::uint8_t> state, std::int64_t offset, double number)
{
    return putNumber(state, offset, FieldKind::Triple, number);
}

bool putField(std::span<std::uint8_t> state, const Field &field, double number)
{
    switch (field.kind) {
    case FieldKind::Byte: return putNumber(state, field.offset, FieldKind::Byte, number);
    case FieldKind::Word: return PutWord(state, field.offset, number);
    case FieldKind::Triple: return PutTriple(state, field.offset, number);
    }
    return false;
}

void putFill(std::span<std::uint8_t> state, const FillRange &range)
{
    const int width = fieldWidth(range.unit);
    for (int unit = 0; unit < range.count; ++unit) {
        const std::size_t offset = std::size_t(range.firstOffset + std::int64_t{unit} * width);
        state[offset] = std::uint8_t(range.value & 0xFF);
        // A word is stored low byte first: 9999 is 0x270F, so 0F goes in and then 27.
        if (width == 2)
            state[offset + 1] = std::uint8_t(range.value >> 8);
    }
}

void readFieldTexts(std::span<const std::uint8_t> head, FieldTexts &texts)
{
    for (std::size_t i = 0; i < fieldCount; ++i)
        texts[i] = fieldText(fields()[i].kind, head.data() + fields()[i].offset);
}

std::optional<StateError> checkFieldTexts(const FieldTexts &texts)
{
    std::array<double, fieldCount> numbers;
    return readNumbers(texts, numbers);
}

std::optional<StateError> writeFieldTexts(const FieldTexts &texts, FillGroups groups, std::span<std::uint8_t> head)
{
    std::array<double, fieldCount> numbers;
    if (auto error = readNumbers(texts, numbers))
        return error;
    for (std::size_t i = 0; i < fieldCount; ++i)
        putField(head, fields()[i], numbers[i]);
    for (const FillRange &range : fillRanges()) {
        if (groups.testFlag(range.group))
            putFill(head, range);
    }
    return std::nullopt;
}

bool saveWouldChange(std::span<const std::uint8_t> head, const FieldTexts &texts, FillGroups groups)
{
    Bytes written(head.begin(), head.end());
    if (writeFieldTexts(texts, groups, written))
        return true;
    // Bytes are compared, not texts, so "12.0" over a stored 12 is no change.
    return !std::equal(written.begin(), written.end(), head.begin(), head.end());
}

FillGroups fillsThatWouldWrite(std::span<const std::uint8_t> head, FillGroups groups)
{
    FillGroups writing;
    Bytes filled(head.begin(), head.end());
    for (const FillRange &range : fillRanges()) {
        if (!groups.testFlag(range.group))
            continue;
        putFill(filled, range);
        if (!std::equal(filled.begin(), filled.end(), head.begin(), head.end()))
            writing |= range.group;
        // Restoring the copy lets each range be judged alone; without it, one range's change would
        // make the later chosen groups look as if they wrote too. A group with two ranges is
        // reported if either differs.
        std::copy(head.begin(), head.end(), filled.begin());
    }
    return writing;
}

}  // namespace savestate
