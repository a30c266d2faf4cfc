#pragma once

// The one place that talks to the operating system about files: opening,
// reading, linking, syncing and renaming. A port to another system replaces
// this header's implementation alone.
#include "fieldmap.h"
#include "stateerror.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace savestate {

// What identifies one version of a file on disk: a rewrite in place changes
// its size or modification time, a replacement its inode. The change time is
// left out: a chmod or a new hard link (as a backup makes) changes it too,
// though the content stays the same.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file a name leads to now, or nothing when there is none.
std::optional<FileStamp> stampOf(const std::string &fileName);

// The steps of a replace, in order. A test's hook runs at each step and may
// change the files; returning true makes the step fail as a disk error would.
enum class SaveStep { TempWrite, BackupWrite, Recheck, Commit, Reload };
using FaultInjector = std::function<bool(SaveStep)>;
bool failsAt(const FaultInjector &fault, SaveStep step);

// One version of a savestate file, held open from the moment it is checked
// until the replace that is built from it, so that every byte a save writes
// comes from that one version.
class StateFile {
public:
    explicit StateFile(std::string fileName);
    ~StateFile();
    StateFile(const StateFile &) = delete;
    StateFile &operator=(const StateFile &) = delete;

    // Opens the file for reading: a regular file of at least
    // minimumStateSize bytes. Folders, FIFOs and devices are refused
    // without blocking.
    std::optional<StateError> open();
    const FileStamp &stamp() const { return stamp_; }

    // Reads the first stateHeadSize bytes.
    std::optional<StateError> readHead(Bytes *head);

    // Refuses a file the user may not write, though its folder would let a
    // rename replace it.
    std::optional<StateError> checkWritable() const;

    // Replaces the file, through any symbolic link, with newHead followed by
    // the rest of the opened version: a new file beside it, synced, renamed
    // over it, and the folder synced. It keeps the file's mode, and its owner
    // and group where the process may set them. With keepBackup, the opened
    // version becomes fileName + ".bak" (a hard link, or a copy where links
    // are impossible). Nothing is replaced when the file is no longer the
    // opened version. On an error no new file is left behind. Sets written
    // to the new file's stamp once it has replaced the old one.
    std::optional<StateError> replace(const Bytes &newHead, bool keepBackup, const FaultInjector &fault,
                                      FileStamp *written);

private:
    std::string fileName_;
    int descriptor_ = -1;
    FileStamp stamp_;
    unsigned ownerId_ = 0, groupId_ = 0, mode_ = 0;
};

}  // namespace savestate
