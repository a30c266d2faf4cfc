// The steps of a save on Windows: the new content, the check, the commit
// and the old version's place.
#include "save.h"

#include "system.h"
#include "text.h"

#include <algorithm>

namespace savestate::windows {

// The new file goes when the save did not commit it: through the handle it
// was made with, or, once that was closed, by its name when that still
// holds the same file.
Save::~Save()
{
    if (committed_ || freshPath_.empty())
        return;
    Handle file;
    Identity identity;
    if (!fresh_.isOpen() && openShared(freshPath_, DELETE | FILE_READ_ATTRIBUTES, &file) == 0 &&
        identityOf(file.get(), &identity) == 0 && identity.stamp.inode == freshIndex_)
        fresh_ = std::move(file);
    if (fresh_.isOpen())
        deleteByHandle(fresh_.get());
}

// Whether a name holds the very file this load opened: the same volume and
// file index. Opens it for access when it does.
bool Save::holdsVersionRead(const std::wstring &path, Handle *held, DWORD access) const
{
    return openShared(path, access, held) == 0 && isVersionRead(held->get());
}

bool Save::isVersionRead(HANDLE file) const
{
    Identity found;
    return identityOf(file, &found) == 0 && found.stamp.device == version_.identity.stamp.device &&
           found.stamp.inode == version_.identity.stamp.inode;
}

// The new head, then the rest of the version read, in a hidden file beside
// it, written through to the disk; with the mark where the volume keeps one.
std::optional<StateError> Save::writeNewContent(const Bytes &newHead, std::vector<StateError> *warnings)
{
    freshPath_ = inFolder(hiddenName(token_, name_, HiddenName::Unfinished));
    // Not shared for deleting: another save of the savestate leaves it alone.
    fresh_.reset(system().createFile(freshPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH));
    if (!fresh_.isOpen())
        return notSaved(FailedStep::CreateNewFile, GetLastError());
    DWORD code = writeAt(fresh_.get(), newHead, 0);
    std::int64_t copied = std::int64_t(newHead.size());
    std::uint8_t buffer[65536];
    while (!code && copied < version_.identity.stamp.size) {
        std::size_t got = 0;
        const auto wanted = std::size_t(std::min<std::int64_t>(sizeof buffer, version_.identity.stamp.size - copied));
        code = readAt(version_.file.get(), {buffer, wanted}, copied, &got);
        if (!code && got < wanted)
            return error(ErrorKind::ChangedWhileSaving);  // cut short while it was copied
        if (!code)
            code = writeAt(fresh_.get(), {buffer, got}, copied);
        copied += std::int64_t(got);
    }
    if (!code && !system().flushFileBuffers(fresh_.get()))
        code = GetLastError();
    if (code)
        return notSaved(FailedStep::WriteNewContent, code);

    if (keepsNamedStreams(fresh_.get())) {
        // The mark names the last-write time set here, after the stream is written.
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        Identity made;
        identityOf(fresh_.get(), &made);
        code = writeMark(freshPath_, EditorMark{made.stamp.size, nsSince1970(now), hashOf(newHead), utf8Of(token_)});
        if (!code && !SetFileTime(fresh_.get(), nullptr, nullptr, &now))
            code = GetLastError();
        if (code)
            warnings->push_back(error(ErrorKind::MarkNotWritten, code));
        system().flushFileBuffers(fresh_.get());
    }
    return std::nullopt;
}

// Right before the commit: the name still holds the version read, with the
// same identity, head and tail (the tail as copied into the new file).
std::optional<StateError> Save::checkVersionRead() const
{
    Handle now;
    Identity identity;
    if (openShared(version_.path, GENERIC_READ, &now) != 0 || identityOf(now.get(), &identity) != 0 ||
        identity.stamp != version_.identity.stamp)
        return error(ErrorKind::ChangedWhileSaving);
    if (!holdsBytesRead(now.get()))
        return error(ErrorKind::ChangedWhileSaving);
    return std::nullopt;
}

// ReplaceFileW puts the new content in place, the old file's attributes,
// owner and access list on it, and the version read under a hidden name.
std::optional<StateError> Save::commit(bool keepBackup)
{
    // ReplaceFileW wants the new file open nowhere else: it is closed here,
    // and proven by its file index to be what the name holds after the commit.
    Identity made;
    if (const DWORD code = identityOf(fresh_.get(), &made))
        return notSaved(FailedStep::Replace, code);
    freshIndex_ = made.stamp.inode;
    fresh_.reset();
    oldPath_ = inFolder(hiddenName(token_, name_, keepBackup ? HiddenName::OldVersion : HiddenName::OwnOldVersion));
    const DWORD code = retryWhileBusy([&]() -> DWORD {
        return system().replaceFile(version_.path.c_str(), freshPath_.c_str(), oldPath_.c_str())
                   ? 0
                   : GetLastError();
    });
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The version read went to its hidden name, the new content did not
        // follow: put the version read back.
        Handle old;
        if (holdsVersionRead(oldPath_, &old, FILE_READ_ATTRIBUTES) &&
            system().moveFile(oldPath_.c_str(), version_.path.c_str(), MOVEFILE_WRITE_THROUGH))
            return notSaved(FailedStep::Replace, code);
        StateError kept = error(ErrorKind::ChangedWhileSaving, code);
        kept.backupName = utf8Of(lastPartOf(oldPath_));
        return kept;
    }
    if (isBusy(code))
        return error(ErrorKind::FileBusy, code);
    if (code == ERROR_FILE_NOT_FOUND)
        return error(ErrorKind::ChangedWhileSaving);  // removed at the last moment
    if (code == ERROR_ACCESS_DENIED)
        return error(ErrorKind::NotWritable, code);
    if (code)
        return notSaved(FailedStep::Replace, code);
    committed_ = true;
    // The version read is this save's under its hidden name until the save
    // moves it; ReplaceFileW had to be able to move it, so it is held only now.
    openHeld(oldPath_, DELETE | FILE_READ_ATTRIBUTES, &heldOld_);
    Handle placed;
    Identity now;
    if (openShared(version_.path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, &placed) == 0 &&
        identityOf(placed.get(), &now) == 0 && now.stamp.inode == freshIndex_) {
        fresh_ = std::move(placed);
        // It keeps the old file's attributes, not the hidden one it was made with.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = version_.identity.attributes ? version_.identity.attributes : FILE_ATTRIBUTE_NORMAL;
        system().setFileInformation(fresh_.get(), FileBasicInfo, &basic, sizeof basic);
    }
    return std::nullopt;
}

// The version read becomes FILE.bak, or goes when it is this program's own
// last write. What the hidden name holds is deleted only when it is proven
// to be that very version: when another program put a new version in the
// file's place at the last moment, that version was what the commit moved
// aside, and it becomes FILE.bak.
std::optional<StateError> Save::placeOldVersion(bool keepBackup)
{
    // The version read by its file index, and by its content: its head, then
    // the rest as the new content holds it. A write in place at the last
    // moment keeps the index, not the content. The handle held since the
    // commit holds what the name holds; where it could not be had, the name
    // is opened again.
    Handle old = std::move(heldOld_);
    if (!isVersionRead(old.get()))
        holdsVersionRead(oldPath_, &old, GENERIC_READ | DELETE | FILE_READ_ATTRIBUTES);
    if (!keepBackup && isVersionRead(old.get()) && holdsBytesRead(old.get())) {
        // Where it cannot go now, the next save of this file removes it.
        deleteByHandle(old.get());
        return std::nullopt;
    }
    // Moved through the handle that holds it: no other save can take it meanwhile.
    const DWORD code = old.isOpen() ? renameByHandle(old.get(), backupPath(), true) : DWORD(ERROR_FILE_NOT_FOUND);
    if (code) {
        StateError kept = error(ErrorKind::SavedWithoutBackup, code);
        kept.backupName = utf8Of(lastPartOf(backupPath()));
        // Windows says only "access denied" of a folder of that name.
        const DWORD inTheWay = GetFileAttributesW(backupPath().c_str());
        kept.backupNameIsFolder = inTheWay != INVALID_FILE_ATTRIBUTES && (inTheWay & FILE_ATTRIBUTE_DIRECTORY);
        kept.keptAs = utf8Of(lastPartOf(oldPath_));
        return kept;  // it stays under its hidden name, for the next save of this file to place
    }
    return std::nullopt;
}

DWORD Save::writtenStamp(FileStamp *stamp) const
{
    Identity made;
    const DWORD code = fresh_.isOpen() ? identityOf(fresh_.get(), &made) : DWORD(ERROR_FILE_NOT_FOUND);
    if (!code)
        *stamp = made.stamp;
    return code;
}

}  // namespace savestate::windows
