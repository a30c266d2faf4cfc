#pragma once

// What every system's save shares, without a system call: the names of a
// save's hidden files, the mark by which a later run knows this program's
// own write, and what a save does with a hidden file a killed save left.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace savestate {

// One hash for every proof by content: FNV-1a over eight bytes at a time.
std::uint64_t hashOf(std::span<const std::uint8_t> bytes);

// The same hash over a content given in pieces, for a file too large to
// hold: each piece but the last a multiple of eight bytes long.
class ContentHash {
public:
    explicit ContentHash(std::uint64_t size) : hash_(14695981039346656037ull ^ size) {}
    void add(std::span<const std::uint8_t> piece);
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_;
};

// The hidden name of one of a save's files: ".vantorra-", the save's token
// (12 digits and lower-case letters), a letter for the file's role, and a
// tag of 16 hexadecimal digits for the name of the file it belongs to, so
// that a hidden name is always 39 bytes, whatever that name's length.
// Nothing of another shape counts as this program's.
struct HiddenName {
    enum Role : char {
        NewContent = 'c',  // the new content, and after a swap what the savestate was
        OldVersion = 'o',  // what the savestate was, kept by a save without swaps, or its copy
        Unfinished = 'n',  // a file being written, never anything else
        OwnOldVersion = 'w',  // what the savestate was, this program's own last write, to go (Windows)
        OlderBackup = 'b',  // the backup a save replaces, kept until its last look may put it back
    };
    std::string token;
    Role role = NewContent;
    std::uint64_t tag = 0;

    static HiddenName of(std::string token, Role role, std::string_view belongsTo);
    std::string text() const;
    HiddenName as(Role other) const { return HiddenName{token, other, tag}; }
};
inline constexpr std::size_t hiddenTokenLength = 12;
std::uint64_t tagOf(std::string_view fileName);
std::optional<HiddenName> parseHiddenName(std::string_view name);

// What this program wrote into a file: its size and modification time, a
// hash of its head and the token of the save that wrote it. A save that
// writes in place marks the file before its first byte with the hash of
// the whole content it is about to write and no time (inPlace): killed
// part-way, the file still tells the next save whose it is once it holds
// that content. Nothing in it depends on the device a disk is mounted from.
struct EditorMark {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t hash = 0;  // of the head; of the whole content for inPlace
    std::string token;
    bool inPlace = false;
    bool operator==(const EditorMark &) const = default;

    // Whether a file of this size, time and head hash is the write the mark
    // names (for inPlace, headHash is the whole content's hash).
    bool names(std::int64_t fileSize, std::int64_t fileModifiedNs, std::uint64_t contentHash) const
    {
        return size == fileSize && hash == contentHash && (inPlace || modifiedNs == fileModifiedNs);
    }
};
std::vector<std::uint8_t> markBytes(const EditorMark &mark);
std::optional<EditorMark> markFromBytes(std::span<const std::uint8_t> bytes);

// Files up to this size are compared whole at a save, so that every later
// proof of what a name holds compares content, not only times that another
// program can set back.
inline constexpr std::int64_t wholeFileLimit = 16 * 1024 * 1024;

// A version changed less than quietSpanNs ago may be in the middle of
// another program's write: a save waits for it to have been still that
// long, up to quietLimitNs in all, before it takes it as whole. A version
// carrying this program's own mark is not waited for.
inline constexpr std::int64_t quietSpanNs = 500'000'000;
inline constexpr std::int64_t quietLimitNs = 3'000'000'000;
struct SettleStep {
    enum Kind { Go, Wait, GiveUp };
    Kind kind = Go;
    std::int64_t pauseNs = 0;  // for Wait
};
// The next step of the wait begun at startNs, for a version last changed
// at changedNs, at nowNs. A change time ahead of the clock tells nothing.
SettleStep settleStep(std::int64_t startNs, std::int64_t nowNs, std::int64_t changedNs);

// What a save does after its last look at the version read, once its new
// content is the savestate: a version still as read is dropped or kept as
// the backup as planned; one another program wrote meanwhile is put back as
// the savestate while the savestate still is this save's file (nothing was
// written), else kept where it is, and the save warns naming that place.
enum class AfterLastLook { AsPlanned, PutBack, Warn };
AfterLastLook afterLastLook(bool versionStill, bool canPutBack);

// What a save knows of a hidden file in its folder when it starts.
struct LeftoverFacts {
    HiddenName name;
    bool isSavestateItself = false;   // the savestate's own name has this shape
    bool belongsToSavestate = false;  // its tag is the savestate's name's
    bool belongsToBackup = false;     // its tag is the backup's name's (a copy being made into it)
    bool heldByRunningSave = false;   // another save holds its lock
    bool othersFile = false;          // neither the savestate's owner's nor this user's
    bool secondNameOfSavestate = false;
    bool sameContentAsSavestate = false;
    bool sameContentAsBackup = false;
    std::optional<std::string> markToken;      // of this program's mark, where it still names the file
    std::optional<std::string> savestateMark;  // the same, of the savestate
    // Only where files keep no marks (Windows volumes without named
    // streams): the savestate is this file with another head, at its size;
    // for an older backup, the same save's old version is that file.
    bool savestateMadeFromItWithoutMarks = false;
};

enum class LeftoverAction {
    Keep,        // it may be the only copy of some version
    Remove,      // it holds nothing that is not elsewhere, or never held anything
    MakeBackup,  // the version the savestate was made from: a killed save's backup
};

LeftoverAction decideLeftover(const LeftoverFacts &facts);

}  // namespace savestate
