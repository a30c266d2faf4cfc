#pragma once

// A folder held open for one save. Every name a save creates, checks,
// links, swaps or removes is looked up in it, never through a path again,
// so a folder renamed or replaced by a link while a save runs redirects
// nothing, and nothing is created outside the folder that was checked.
#include "descriptor.h"
#include "savestate/saveplan.h"

#include <optional>
#include <string>
#include <vector>

namespace savestate::posix {

// The folder part of a path and its last part.
std::string folderPartOf(const std::string &path);
std::string lastPartOf(const std::string &path);

class Folder {
public:
    // Opens a folder once. Where it may be searched but not read, it is
    // held all the same, but cannot be listed or synced.
    int open(const std::string &path);
    int openIn(const Folder &folder, const std::string &path);
    bool isOpen() const { return descriptor_.isOpen(); }
    int descriptor() const { return descriptor_.get(); }
    const Status &status() const { return status_; }
    bool isSameFolderAs(const Folder &other) const { return status_.sameFileAs(other.status_); }

    // The entry itself, a symbolic link not followed.
    int statusOf(const std::string &name, Status *status) const;
    // The same in one system call, without opening the entry: for the last
    // look before a rename, where every call widens the window.
    int lookAt(const std::string &name, Status *status) const;
    // Opens an entry for reading when it is a regular file (EINVAL when
    // not); a symbolic link is not followed.
    int openForReading(const std::string &name, Descriptor *file) const;
    // Opens the entry for reading and writing when it is still the file
    // `expected` is the status of, untouched since (EAGAIN when not).
    int openForWriting(const std::string &name, const Status &expected, Descriptor *file) const;
    // Whether the entry is the file `expected` is the status of (the same
    // device and inode).
    bool holds(const std::string &name, const Status &expected) const;
    // Swaps two entries in one step (renameat2 with RENAME_EXCHANGE).
    int exchange(const std::string &first, const std::string &second) const;
    int rename(const std::string &from, const Folder &to, const std::string &toName) const;
    // A second name for an entry (not following a symbolic link).
    int link(const std::string &existing, const std::string &newName) const;
    // Removes the entry only when it is the file `expected` is the status
    // of; with untouched, only when it has not changed since either. EAGAIN
    // when it is not: then nothing is removed.
    int removeIfHolds(const std::string &name, const Status &expected, bool untouched = false) const;
    // Whether the effective user may write the entry.
    int checkWritable(const std::string &name) const;
    // Syncs the folder's entries to the disk. A folder that may be searched
    // but not read cannot be synced: the system keeps it as it keeps any.
    int sync() const;
    long longestName() const;
    int names(std::vector<std::string> *names) const;

private:
    Descriptor descriptor_;
    Status status_;
    bool readable_ = false;
};

// The folder of a file name, where its backup goes, and the folder of the
// file the name leads to after its symbolic links, each opened once, and
// the file's name there. throughOpenStream is set when the name, or a link
// on its way, is a program's open stream (/dev/stdin, /proc/self/fd/3):
// such a name is no file in a folder that a save could replace.
struct Place {
    Folder given;
    Folder linked;  // open only when a link leads to another folder
    std::string name;
    bool throughOpenStream = false;
    const Folder &fileFolder() const { return linked.isOpen() ? linked : given; }
};
int findPlace(const std::string &fileName, Place *place);

// A new save's token, for its hidden names (saveplan.h).
std::string newToken();

// A file a save fills before it gets its place. It holds a lock that tells
// other saves it is in use, and goes through these states:
//
//   Empty --create()--> Unnamed --giveName()--> Named --release()--> Released
//                  \--> Unfinished --giveName()--/
//
//   Empty       nothing created yet;
//   Unnamed     created without a name (O_TMPFILE): a killed save leaves nothing;
//   Unfinished  where the file system has no unnamed files, created under its
//               unfinished name, which never holds anything else;
//   Named       finished, under its hidden name, ready to be swapped in;
//   Released    its hidden name now holds something else (the version it was
//               swapped for) or is to stay: it is no longer this file's.
// A call in another state than the one it starts from fails with EINVAL.
// When it goes while it has a name, the name is removed, but only while it
// still holds this very file.
class NewFile {
public:
    enum class State { Empty, Unnamed, Unfinished, Named, Released };

    NewFile(const Folder &folder, const HiddenName &name)
        : folder_(folder), hiddenName_(name.text()), unfinishedName_(name.as(HiddenName::Unfinished).text())
    {
    }
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Empty -> Unnamed or Unfinished.
    int create();
    int descriptor() const { return descriptor_.get(); }
    const std::string &hiddenName() const { return hiddenName_; }
    State state() const { return state_; }
    // Unnamed or Unfinished -> Named.
    int giveName();
    // Named -> Released.
    int release();

private:
    const Folder &folder_;
    std::string hiddenName_, unfinishedName_;
    Descriptor descriptor_;
    State state_ = State::Empty;
};

}  // namespace savestate::posix
