#pragma once

// A savestate's head in memory turned into box texts, and box texts written
// back into it. Nothing here touches a file.
#include "conversions.h"
#include "fieldmap.h"
#include "stateerror.h"

#include <cstdint>
#include <optional>
#include <span>

namespace savestate {

// Sets the box texts for a savestate's head (its first stateHeadSize bytes
// or more).
void readFieldTexts(std::span<const std::uint8_t> head, FieldTexts &texts);

// The first box whose number a save would refuse, or nothing.
std::optional<StateError> checkFieldTexts(const FieldTexts &texts);

// Checks every box, then writes each into head and the fill ranges of the
// chosen groups after them. On the first box whose number is out of its
// range, returns that box's error and leaves head as it was.
std::optional<StateError> writeFieldTexts(const FieldTexts &texts, FillGroups groups, std::span<std::uint8_t> head);

// Whether a save of these texts and fills into a file holding head would
// change it: a refused box counts as a change, since the box no longer
// shows what the file holds.
bool saveWouldChange(std::span<const std::uint8_t> head, const FieldTexts &texts, FillGroups groups);

// The chosen fill groups a save would write something with: those whose
// ranges head does not already hold.
FillGroups fillsThatWouldWrite(std::span<const std::uint8_t> head, FillGroups groups);

// Store a box's number into a savestate held in memory. Each returns false,
// and changes nothing, when the rounded number is outside the field's range.
bool PutWord(std::span<std::uint8_t> state, std::int64_t offset, double number);
bool PutTriple(std::span<std::uint8_t> state, std::int64_t offset, double number);
bool putField(std::span<std::uint8_t> state, const Field &field, double number);

// Applies one fill range to a savestate held in memory.
void putFill(std::span<std::uint8_t> state, const FillRange &range);

}  // namespace savestate
