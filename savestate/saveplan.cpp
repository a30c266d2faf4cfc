#include "saveplan.h"

#include <cstdio>
#include <cstring>

namespace savestate {

namespace {

constexpr std::string_view hiddenPrefix = ".vantorra-";
constexpr std::size_t tagLength = 16;
constexpr std::size_t hiddenNameLength = hiddenPrefix.size() + hiddenTokenLength + 1 + tagLength;

// The mark's bytes: its version, the size, the time and the hash as eight
// bytes each, low byte first, then the token. Version 3 marks a write in
// place that has not finished.
constexpr std::uint8_t markVersion = 2;
constexpr std::uint8_t inPlaceMarkVersion = 3;
constexpr std::size_t markNumbersEnd = 1 + 3 * 8;

bool isTokenCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }
bool isTagCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

void putNumber(std::vector<std::uint8_t> &bytes, std::uint64_t number)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(std::uint8_t(number >> (8 * i)));
}

std::uint64_t takeNumber(const std::uint8_t *bytes)
{
    std::uint64_t number = 0;
    for (int i = 0; i < 8; ++i)
        number |= std::uint64_t(bytes[i]) << (8 * i);
    return number;
}

}  // namespace

std::uint64_t hashOf(std::span<const std::uint8_t> bytes)
{
    ContentHash hash(bytes.size());
    hash.add(bytes);
    return hash.value();
}

void ContentHash::add(std::span<const std::uint8_t> piece)
{
    // A shift after each word spreads it: enough to tell two versions apart,
    // and quick on every load.
    std::size_t i = 0;
    for (; i + 8 <= piece.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, piece.data() + i, 8);
        hash_ = (hash_ ^ word) * 1099511628211ull;
        hash_ ^= hash_ >> 29;
    }
    for (; i < piece.size(); ++i)
        hash_ = (hash_ ^ piece[i]) * 1099511628211ull;
}

std::uint64_t tagOf(std::string_view fileName)
{
    return hashOf(std::span(reinterpret_cast<const std::uint8_t *>(fileName.data()), fileName.size()));
}

HiddenName HiddenName::of(std::string token, Role role, std::string_view belongsTo)
{
    return HiddenName{std::move(token), role, tagOf(belongsTo)};
}

std::string HiddenName::text() const
{
    char tagText[tagLength + 1];
    std::snprintf(tagText, sizeof tagText, "%016llx", static_cast<unsigned long long>(tag));
    return std::string(hiddenPrefix) + token + char(role) + tagText;
}

std::optional<HiddenName> parseHiddenName(std::string_view name)
{
    if (name.size() != hiddenNameLength || !name.starts_with(hiddenPrefix))
        return std::nullopt;
    const std::string_view token = name.substr(hiddenPrefix.size(), hiddenTokenLength);
    const char role = name[hiddenPrefix.size() + hiddenTokenLength];
    const std::string_view tag = name.substr(hiddenNameLength - tagLength);
    for (const char c : token) {
        if (!isTokenCharacter(c))
            return std::nullopt;
    }
    for (const char c : tag) {
        if (!isTagCharacter(c))
            return std::nullopt;
    }
    if (role != HiddenName::NewContent && role != HiddenName::OldVersion && role != HiddenName::Unfinished &&
        role != HiddenName::OwnOldVersion && role != HiddenName::OlderBackup)
        return std::nullopt;
    std::uint64_t tagValue = 0;
    for (const char c : tag)
        tagValue = tagValue * 16 + std::uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
    return HiddenName{std::string(token), HiddenName::Role(role), tagValue};
}

std::vector<std::uint8_t> markBytes(const EditorMark &mark)
{
    std::vector<std::uint8_t> bytes{mark.inPlace ? inPlaceMarkVersion : markVersion};
    putNumber(bytes, std::uint64_t(mark.size));
    putNumber(bytes, std::uint64_t(mark.modifiedNs));
    putNumber(bytes, mark.hash);
    bytes.insert(bytes.end(), mark.token.begin(), mark.token.end());
    return bytes;
}

std::optional<EditorMark> markFromBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() <= markNumbersEnd || (bytes[0] != markVersion && bytes[0] != inPlaceMarkVersion))
        return std::nullopt;
    EditorMark mark;
    mark.inPlace = bytes[0] == inPlaceMarkVersion;
    mark.size = std::int64_t(takeNumber(bytes.data() + 1));
    mark.modifiedNs = std::int64_t(takeNumber(bytes.data() + 9));
    mark.hash = takeNumber(bytes.data() + 17);
    mark.token.assign(reinterpret_cast<const char *>(bytes.data() + markNumbersEnd), bytes.size() - markNumbersEnd);
    return mark;
}

// A hidden file is removed only where what it holds is elsewhere too, or it
// never held anything but a save's unfinished write; it is the savestate's
// backup only while the savestate still is the write of the save that left
// it. Everything else stays: it may be the only copy of some version.
LeftoverAction decideLeftover(const LeftoverFacts &facts)
{
    if (facts.isSavestateItself || facts.heldByRunningSave || facts.othersFile)
        return LeftoverAction::Keep;
    if (facts.name.role == HiddenName::Unfinished)
        return LeftoverAction::Remove;
    if (facts.name.role == HiddenName::OlderBackup)  // superseded once the killed save's write is the savestate
        return facts.savestateMark == facts.name.token || facts.savestateMadeFromItWithoutMarks ? LeftoverAction::Remove
                                                                                                : LeftoverAction::Keep;
    const bool ownUnswappedWrite = facts.markToken == facts.name.token && facts.name.role == HiddenName::NewContent;
    if (ownUnswappedWrite)
        return LeftoverAction::Remove;  // a new content that was never swapped in
    // A copy this program made of a version never carries its mark; a copy
    // that does was made by another program (cp -a) and is the user's.
    const bool ownCopy = facts.name.role == HiddenName::OldVersion && !facts.markToken;
    if (facts.belongsToBackup)
        return ownCopy && (facts.sameContentAsBackup || facts.sameContentAsSavestate) ? LeftoverAction::Remove
                                                                                      : LeftoverAction::Keep;
    if (!facts.belongsToSavestate)
        return LeftoverAction::Keep;
    if (facts.secondNameOfSavestate || (ownCopy && facts.sameContentAsSavestate))
        return LeftoverAction::Remove;
    if (facts.savestateMark == facts.name.token)  // the savestate is the killed save's write
        return facts.markToken ? LeftoverAction::Remove : LeftoverAction::MakeBackup;
    if (facts.name.role == HiddenName::OwnOldVersion)  // this program's own write, swapped out to go
        return LeftoverAction::Remove;
    if (facts.name.role == HiddenName::OldVersion && facts.savestateMadeFromItWithoutMarks)
        return LeftoverAction::MakeBackup;
    return LeftoverAction::Keep;
}

SettleStep settleStep(std::int64_t startNs, std::int64_t nowNs, std::int64_t changedNs)
{
    const std::int64_t still = nowNs - changedNs;
    if (still >= quietSpanNs || still < 0)
        return {SettleStep::Go};
    if (nowNs - startNs >= quietLimitNs)
        return {SettleStep::GiveUp};
    return {SettleStep::Wait, quietSpanNs - still};
}

AfterLastLook afterLastLook(bool versionStill, bool canPutBack)
{
    if (versionStill)
        return AfterLastLook::AsPlanned;
    return canPutBack ? AfterLastLook::PutBack : AfterLastLook::Warn;
}

}  // namespace savestate
