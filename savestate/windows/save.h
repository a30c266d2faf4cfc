#pragma once

// One save of a savestate on Windows, its steps in the order
// StateFile::replace runs them: save.cpp writes, checks and commits,
// lastlook.cpp waits for a file still being written and looks at the
// version read once more after the commit, backup.cpp keeps the backup it
// replaces aside until then, leftovers.cpp judges what killed saves left.
#include "files.h"
#include "text.h"
#include "savestate/statefile.h"

#include <optional>
#include <string>
#include <vector>

namespace savestate {

struct StateFile::Version {
    std::wstring path;  // \\?\ and the full path
    windows::Handle file;
    windows::Identity identity;
    Bytes head;
    std::optional<bool> ownWrite;
    bool isOwnWrite();
};

namespace windows {

// The token of this program's mark on a file, where the mark still names
// it (its size, time and head).
std::optional<std::string> markTokenOf(const std::wstring &path, const Identity &identity, const Bytes &content);
// A refusal to open a missing savestate, with where its last version is
// when a save was cut off inside its commit.
StateError withLastVersion(StateError error, const std::wstring &path);

// The steps of one save, in the order they run.
class Save {
public:
    Save(const std::string &fileName, StateFile::Version &version)
        : fileName_(fileName), version_(version), folder_(folderOf(version.path)), name_(lastPartOf(version.path)),
          token_(newToken())
    {
    }
    ~Save();

    std::optional<StateError> waitUntilQuiet() const;
    void takeLeftovers(bool *keepBackup) const;
    std::optional<StateError> writeNewContent(const Bytes &newHead, std::vector<StateError> *warnings);
    std::optional<StateError> checkVersionRead() const;
    std::optional<StateError> commit(bool keepBackup);
    DWORD writtenStamp(FileStamp *stamp) const;
    std::optional<StateError> lastLook(bool keepBackup, std::vector<StateError> *warnings);

private:
    std::optional<StateError> placeOldVersion(bool keepBackup);
    bool holdsBytesRead(HANDLE file) const;
    bool versionReadIsStill() const;
    bool holdsNewContent() const;
    bool putVersionReadBack(const std::wstring &from);
    void setOlderBackupAside();
    bool holdsOlderBackup() const;
    bool putOlderBackupBack();
    void dropOlderBackup();
    std::wstring inFolder(const std::wstring &name) const { return folder_ + L"\\" + name; }
    std::wstring backupPath() const { return version_.path + L".bak"; }
    bool holdsVersionRead(const std::wstring &path, Handle *held, DWORD access) const;
    bool isVersionRead(HANDLE file) const;
    bool isPredecessor(const std::wstring &path) const;
    StateError error(ErrorKind kind, DWORD code = 0) const { return StateError::aboutFile(kind, fileName_, systemError(code)); }
    StateError notSaved(FailedStep step, DWORD code) const { return StateError::notSaved(fileName_, step, systemError(code)); }

    const std::string &fileName_;
    StateFile::Version &version_;
    const std::wstring folder_;
    const std::wstring name_;
    const std::wstring token_;
    Handle fresh_;           // the new content
    std::wstring freshPath_;
    std::uint64_t freshIndex_ = 0;
    std::wstring oldPath_;   // where the commit put the version read
    Handle heldOld_;         // held there until the save moves it (openHeld)
    std::wstring olderPath_;  // where the backup this save replaces waits for the last look
    std::uint64_t olderIndex_ = 0;
    Handle heldOlder_;       // held there until the save moves or deletes it
    bool committed_ = false;
};

}  // namespace windows
}  // namespace savestate
