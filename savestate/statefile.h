#pragma once

// The file part: the one place that talks to the operating system about
// files (here and in files/). A port to another system replaces these
// implementations alone.
#include "fieldmap.h"
#include "stateerror.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace savestate {

// What identifies one version of a file on disk: a rewrite in place changes
// its size or modification time, a replacement its inode. The change time is
// left out: a chmod or a new hard link changes it too, though the content
// stays the same. Where times are kept in whole seconds a rewrite of the
// same size can keep the stamp; the head bytes a load keeps tell it apart.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file a name leads to now, or nothing when there is none.
std::optional<FileStamp> stampOf(const std::string &fileName);

// Keeps descriptors 0-2 open (on /dev/null where one is closed) so that no
// savestate is ever opened as standard output or error. Every front end calls
// it first thing. (Windows: nothing to do.)
void guardStandardStreams();

// What a replace did when it did not refuse: the new content is in place.
struct Replaced {
    FileStamp written;                 // the new file's stamp
    std::vector<StateError> warnings;  // what did not go as planned after the commit:
                                       // ErrorKind::SavedWithoutBackup, FolderNotSynced, MarkNotWritten, ...
};

// The steps of a save, in order. A test's hook runs at each step and may
// change the files; returning true makes the step fail as the system would.
enum class SaveStep {
    TempWrite,    // the new content is written, not yet named (fails as a disk error)
    Recheck,      // the last look before the commit (fails as a change on disk)
    Commit,       // just before the new content is swapped in (fails as a disk error)
    BackupWrite,  // after the confirmed commit: the old version becomes the backup (fails as a disk error)
    Reload,       // reading the saved file back
    // What the file system offers; returning true makes it lack it.
    UnnamedFiles,  // files created without a name (the new content then has a hidden name from the start)
    Exchange,      // swapping two names in one step (the commit then renames)
};
using FaultInjector = std::function<bool(SaveStep)>;
bool failsAt(const FaultInjector &fault, SaveStep step);

// One version of a savestate file, held open from the moment it is checked
// until the replace that is built from it, so that every byte a save writes
// comes from that one version.
class StateFile {
public:
    struct Version;  // the open file, what the system says of it, its head and its mark

    explicit StateFile(std::string fileName);   // UTF-8 on Windows
    ~StateFile();
    StateFile(const StateFile &) = delete;
    StateFile &operator=(const StateFile &) = delete;

    // Opens the file for reading: a regular file of at least
    // minimumStateSize bytes. Folders, FIFOs and devices are refused
    // without blocking.
    std::optional<StateError> open();
    const FileStamp &stamp() const;

    // Reads the first stateHeadSize bytes, and keeps them for the check at
    // the commit.
    std::optional<StateError> readHead(Bytes *head);

    // Whether the version read is what this program last wrote into the file
    // (a save leaves a mark that names the version it wrote). Always false
    // where the file system keeps no extended attributes.
    bool isOwnWrite() const;

    // Refuses a file the user may not write, though its folder would let a
    // rename replace it.
    std::optional<StateError> checkWritable() const;

    // Replaces the file, through any symbolic link, with newHead followed by
    // the rest of the version read, in named steps: the new content is
    // written beside it with everything the file was (owner, group, mode,
    // access list, extended attributes); the commit swaps it in and confirms
    // that what came out is the version read, or swaps back and refuses;
    // then the old version becomes fileName + ".bak" with keepBackup, or
    // goes. Every step works in the file's folder, opened once. On an error
    // the file, its backup and its folder are as they were. Sets written to
    // the new file's stamp once it has replaced the old one.
    std::optional<StateError> replace(const Bytes &newHead, bool keepBackup, const FaultInjector &fault,
                                      FileStamp *written);
    // Replaces the file with newHead followed by the rest of the version read.
    // On an error nothing was written and the file and its backup are as they were.
    // Otherwise the new content is in place; *replaced says what it is and what went wrong after the commit.
    std::optional<StateError> replace(const Bytes &newHead, bool keepBackup, Replaced *replaced);

private:
    std::string fileName_;
    std::unique_ptr<Version> version_;
};

}  // namespace savestate
