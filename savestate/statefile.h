#pragma once

// The file layer's interface: the one place that talks to the operating
// system about files. The POSIX implementation is posix/, whose every system
// call goes through posix/system.h; the Windows one is windows/. Both share
// saveplan.h; a port to another system implements this header alone.
#include "fieldmap.h"
#include "filestamp.h"
#include "stateerror.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace savestate {

// The stamp of the file a name leads to now, or nothing when there is none.
std::optional<FileStamp> stampOf(const std::string &fileName);

// Keeps the standard streams open (on the null device where one is closed),
// so that no savestate is ever opened as standard output or error. Every
// front end calls it first thing. Returns whether standard output was open.
bool guardStandardStreams();

// What a replace did when it did not refuse: the new content is in place.
struct Replaced {
    FileStamp written;                 // the new file's stamp
    std::vector<StateError> warnings;  // what did not go as planned after the commit
};

// One version of a savestate file, held open from the moment it is checked
// until the replace that is built from it, so that every byte a save writes
// comes from that one version.
class StateFile {
public:
    struct Version;  // the open file, what the system says of it, its head and its mark

    explicit StateFile(std::string fileName);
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

    // Replaces the file, through any symbolic link, with newHead followed by
    // the rest of the version read; refuses a file the user may not write.
    // With keepBackup the old version becomes fileName + ".bak". Each exit
    // is one of three outcomes:
    //   refused   an error is returned and nothing was written: the file, its
    //             backup and its folder are as they were (BeingWritten when
    //             another program never stopped writing the file;
    //             ChangedWhileSaving when it wrote the file during the save,
    //             its version then being the file, or where backupName says;
    //             BackupSetAside when, after that, the backup replaced
    //             could not take its name again: backupName says where it is;
    //             NotSaved when a step before the commit failed, or the old
    //             version could not be kept and the commit was undone);
    //   written   no error, replaced->warnings empty: the new content is the
    //             file, the old version is the backup (or gone, when it was
    //             this program's own last write);
    //   written with warnings
    //             no error, and replaced->warnings says what went wrong after
    //             the first byte of the file changed (SavedWithoutBackup,
    //             FolderNotSynced, MarkNotWritten, OldVersionWrittenMeanwhile,
    //             WrittenInPlaceMixed).
    // A version another program changed in the last half second is waited
    // for first; one this program wrote last is not.
    std::optional<StateError> replace(const Bytes &newHead, bool keepBackup, Replaced *replaced);

private:
    std::string fileName_;
    std::unique_ptr<Version> version_;
};

}  // namespace savestate
