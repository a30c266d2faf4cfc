#pragma once

// One save of a savestate on POSIX systems, its steps in the order
// StateFile::replace runs them, each file of this folder one job: the
// version read and its checks (save.cpp), the commit and its undo
// (commit.cpp), the backup (backup.cpp), the write in place (inplace.cpp)
// and what killed saves left (leftovers.cpp). No step removes or replaces a
// name before proving, through a descriptor it holds, what the name holds.
#include "attributes.h"
#include "descriptor.h"
#include "folder.h"
#include "savestate/statefile.h"

#include <optional>
#include <string>

namespace savestate {

struct StateFile::Version {
    posix::Descriptor file;
    posix::Status status;
    Bytes head;
    // The token of the mark of this program's save that wrote it, where it
    // carries one; looked at when a save asks, not on every load.
    std::optional<std::optional<std::string>> ownToken;
    const std::optional<std::string> &ownMarkToken();
    bool isOwnWrite() { return ownMarkToken().has_value(); }
};

namespace posix {

std::error_code systemError(int code);
// The head of an open file, or less where it is shorter.
Bytes headOf(int descriptor);
// All of an open file's bytes; false when they cannot be read or the file
// is not `size` bytes long.
bool readWhole(int descriptor, std::int64_t size, Bytes *bytes);
// The hash of an open file's first `size` bytes, read in pieces, with its
// head replaced by `head` where one is given; false when they cannot be read.
bool hashOfContent(int descriptor, std::int64_t size, const Bytes *head, std::uint64_t *hash);
// The token of this program's mark on an open file, where the mark still
// names what the file holds; head is the file's head where it was read.
std::optional<std::string> ownMarkToken(int descriptor, const Status &status, const Bytes *head = nullptr);

// One file's content as a save knows it: its head, then the rest of the
// version read, whole where the file is small, else by its stamp. Proves
// what an open file holds.
struct Content {
    Status status;  // of the file it was taken from
    Bytes head;
    const Bytes *version = nullptr;  // all bytes of the version read; none for a large file
    bool isHeldBy(int descriptor) const;
};

// The folders one save works in, each opened once: the savestate's own,
// after its symbolic links, and the folder of the name the user gave, where
// the backup goes beside that name.
struct Folders {
    Place place;
    const Folder &file() const { return place.fileFolder(); }
    const std::string &name() const { return place.name; }  // the savestate's name in its folder
    const Folder &backup() const { return place.given; }
    std::string backupName;
};

// Where the version read went at the commit, and what it was then.
struct Committed {
    std::string oldName;  // a hidden name in the savestate's folder, later the backup
    const Folder *oldFolder = nullptr;
    bool exchanged = false;  // swapped out, not renamed over
    bool copied = false;     // the name holds a copy: the version read itself has no name now
    Status held;             // the version read, through the descriptor held, after the save's last step on it
    Status copy;             // what oldName holds, where it is a copy
    std::string olderBackup;  // the backup this save replaced, under a hidden name beside it until the last look
    Status olderBackupStatus;
    Descriptor olderBackupHeld;  // locked, so that another save of the file leaves it to this one
};

class Save {
public:
    Save(const std::string &fileName, StateFile::Version &version) : fileName_(fileName), version_(version) {}

    std::optional<StateError> openFolders(bool keepBackup);
    std::optional<StateError> refuseWhatCannotBeSaved() const;
    std::optional<StateError> waitUntilQuiet() const;
    std::optional<StateError> readVersion();
    void handleLeftovers(bool *keepBackup);
    bool keepsIdentity() const { return canGiveOwnerAndGroup(read_.status) && read_.status.links == 1; }

    std::optional<StateError> replaceByNewFile(const Bytes &newHead, bool keepBackup, Replaced *replaced);
    std::optional<StateError> writeInPlace(const Bytes &newHead, bool keepBackup, Replaced *replaced);
    void nameFolderInTheWay(StateError &error) const;

private:
    std::optional<StateError> writeNewContent(NewFile &fresh, const Bytes &newHead, Replaced *replaced);
    std::optional<StateError> commit(NewFile &fresh, Committed *committed);
    std::optional<StateError> commitByRename(NewFile &fresh, Committed *committed);
    std::optional<StateError> swapBack(NewFile &fresh);
    std::optional<StateError> keepOldVersion(NewFile &fresh, Committed &committed, bool keepBackup,
                                             Replaced *replaced);
    std::optional<StateError> undoCommit(NewFile &fresh, const Committed &committed, int code, Replaced *replaced);
    std::optional<StateError> lastLook(NewFile &fresh, const Committed &committed, bool keepBackup,
                                       Replaced *replaced);
    std::optional<StateError> syncFolders(bool keepBackup) const;
    int keepCopy(NewFile &copy, int from, const Status &fromStatus) const;
    int moveToBackup(const std::string &oldName, const Status &old) const;
    int setOlderBackupAside(const Status &old, Committed *committed) const;
    int putOlderBackupBack(const Committed &committed) const;
    void dropOlderBackup(const Committed &committed) const;
    int copyOutOfHeldVersion(std::string *name) const;
    int mark(int descriptor, const Bytes &head, Replaced *replaced) const;
    void handleLeftover(const Folder &folder, const std::string &name, const HiddenName &hidden,
                        const std::optional<std::string> &savestateMark, bool *keepBackup);

    bool holdsVersionRead(const std::string &name, Status *proven = nullptr) const;
    bool holdsNewContent(const std::string &name, const NewFile &fresh) const;
    bool versionUntouched() const;
    void rebaseline();
    HiddenName hiddenName(HiddenName::Role role) const { return HiddenName::of(token_, role, folders_.name()); }

    StateError error(ErrorKind kind, int code = 0) const
    {
        return StateError::aboutFile(kind, fileName_, systemError(code));
    }
    StateError notSaved(FailedStep step, int code) const
    {
        return StateError::notSaved(fileName_, step, systemError(code));
    }

    const std::string &fileName_;
    StateFile::Version &version_;
    const std::string token_ = newToken();
    Folders folders_;
    Bytes versionBytes_;  // all of the version read, where it is small
    Content read_;        // the version read, as it was when the save began
    Content written_;     // the new content
};

StateError withBackupName(StateError error, const std::string &name);
bool linkImpossibleHere(int code);

}  // namespace posix
}  // namespace savestate
