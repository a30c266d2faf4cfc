// The file layer on Windows: the same promises as on POSIX systems, kept
// with Win32 calls. The savestate stays open with share modes that let the
// emulator go on writing; a save writes its new content to a hidden file
// beside it, checks right before the commit that the file still is the
// version read, then swaps the new content in with ReplaceFileW, which
// keeps the old file's attributes, owner and access list on the new one.
#include "savestate/statefile.h"

#include "files.h"
#include "system.h"
#include "text.h"

namespace savestate {

using namespace windows;

struct StateFile::Version {
    std::wstring path;  // \\?\ and the full path
    Handle file;
    Identity identity;
    Bytes head;
    std::optional<bool> ownWrite;
    bool isOwnWrite();
};

namespace {

StateError openFailure(const std::string &fileName, DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return StateError::aboutFile(ErrorKind::NotFound, fileName);
    case ERROR_ACCESS_DENIED: return StateError::aboutFile(ErrorKind::ReadDenied, fileName);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return StateError::aboutFile(ErrorKind::FileBusy, fileName, systemError(code));
    default: return StateError::aboutFile(ErrorKind::CannotOpen, fileName, systemError(code));
    }
}

StateError tooShort(const std::string &fileName, std::int64_t size)
{
    StateError error = StateError::aboutFile(ErrorKind::TooShort, fileName);
    error.size = size;
    return error;
}

// The token of this program's mark on a file, where the mark still names
// it (its size, time and head).
std::optional<std::string> markTokenOf(const std::wstring &path, const Identity &identity, const Bytes &content)
{
    const std::optional<EditorMark> mark = readMark(path);
    const std::size_t headSize = std::min(content.size(), std::size_t(stateHeadSize));
    if (!mark || mark->inPlace ||
        !mark->names(identity.stamp.size, identity.stamp.modifiedNs, hashOf(std::span(content).first(headSize))))
        return std::nullopt;
    return mark->token;
}

// A savestate that is missing because a save was cut off inside its
// commit (ReplaceFileW moves the file away before it moves the new one in):
// the refusal says where its last version is, the old version the save
// kept under a hidden name, or else the new content.
StateError withLastVersion(StateError error, const std::wstring &path)
{
    if (error.kind != ErrorKind::NotFound)
        return error;
    for (const Leftover &leftover : leftoversOf(folderOf(path), lastPartOf(path))) {
        const bool newContent = leftover.hidden.role == HiddenName::Unfinished;
        if (leftover.hidden.role == HiddenName::OldVersion || (newContent && error.backupName.empty()))
            error.backupName = utf8Of(leftover.name);
    }
    return error;
}

// The steps of one save, in the order they run.
class Save {
public:
    Save(const std::string &fileName, StateFile::Version &version)
        : fileName_(fileName), version_(version), folder_(folderOf(version.path)), name_(lastPartOf(version.path)),
          token_(newToken())
    {
    }
    ~Save();

    void takeLeftovers(bool *keepBackup) const;
    std::optional<StateError> writeNewContent(const Bytes &newHead, std::vector<StateError> *warnings);
    std::optional<StateError> checkVersionRead() const;
    std::optional<StateError> commit(bool keepBackup);
    std::optional<StateError> placeOldVersion(bool keepBackup) const;
    DWORD writtenStamp(FileStamp *stamp) const;

private:
    std::wstring inFolder(const std::wstring &name) const { return folder_ + L"\\" + name; }
    std::wstring backupPath() const { return version_.path + L".bak"; }
    bool holdsVersionRead(const std::wstring &path, Handle *held, DWORD access) const;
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
    bool committed_ = false;
};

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
    Identity found;
    return openShared(path, access, held) == 0 && identityOf(held->get(), &found) == 0 &&
           found.stamp.device == version_.identity.stamp.device && found.stamp.inode == version_.identity.stamp.inode;
}

// What killed saves of this file left, judged by decideLeftover: a new
// content never committed goes; an old version becomes FILE.bak when FILE
// is proven to be the killed save's write (by its mark, or, on volumes
// without marks, by holding the same bytes past the head), and then FILE is
// not backed up over it; this program's own swapped-out write goes; anything
// else stays. Leftovers of other savestates stay for their own saves.
void Save::takeLeftovers(bool *keepBackup) const
{
    const bool marksKept = keepsNamedStreams(version_.file.get());
    const std::optional<std::string> savestateMark = markTokenOf(version_.path, version_.identity, version_.head);
    for (const Leftover &leftover : leftoversOf(folder_, name_)) {
        const std::wstring path = inFolder(leftover.name);
        Handle file;
        Identity identity;
        if (openShared(path, GENERIC_READ | DELETE | FILE_READ_ATTRIBUTES, &file) != 0 ||
            identityOf(file.get(), &identity) != 0 || (identity.attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        LeftoverFacts facts;
        facts.name = leftover.hidden;
        facts.isSavestateItself = leftover.name == name_;
        facts.belongsToSavestate = true;
        facts.secondNameOfSavestate = identity.stamp.inode == version_.identity.stamp.inode;
        facts.markToken = markTokenOf(path, identity, contentOf(file.get(), 0));
        facts.savestateMark = savestateMark;
        facts.savestateMadeFromItWithoutMarks = !marksKept && isPredecessor(path);
        switch (decideLeftover(facts)) {
        case LeftoverAction::Keep: break;
        case LeftoverAction::Remove: deleteByHandle(file.get()); break;
        case LeftoverAction::MakeBackup:
            file.reset();
            if (system().moveFile(path.c_str(), backupPath().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                *keepBackup = false;
            break;
        }
    }
}

// Whether a file holds what the version read holds past its head, at the
// same size: the version a save of this file's head was made from.
bool Save::isPredecessor(const std::wstring &path) const
{
    Handle file;
    Identity identity;
    if (openShared(path, GENERIC_READ, &file) != 0 || identityOf(file.get(), &identity) != 0 ||
        identity.stamp.size != version_.identity.stamp.size || identity.stamp.inode == version_.identity.stamp.inode)
        return false;
    const std::int64_t headEnd = std::int64_t(version_.head.size());
    return contentOf(file.get(), headEnd) == contentOf(version_.file.get(), headEnd);
}

// The new head, then the rest of the version read, in a hidden file beside
// it, written through to the disk; with the mark where the volume keeps one.
std::optional<StateError> Save::writeNewContent(const Bytes &newHead, std::vector<StateError> *warnings)
{
    freshPath_ = inFolder(hiddenName(token_, name_, HiddenName::Unfinished));
    fresh_.reset(system().createFile(freshPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW,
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
        const std::int64_t nowNs =
            (std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 116444736000000000LL) * 100;
        code = writeMark(freshPath_, EditorMark{made.stamp.size, nowNs, hashOf(newHead), utf8Of(token_)});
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
    const Bytes content = contentOf(now.get(), 0);
    const Bytes copied = contentOf(fresh_.get(), std::int64_t(version_.head.size()));
    const bool same = content.size() == version_.head.size() + copied.size() &&
                      std::equal(version_.head.begin(), version_.head.end(), content.begin()) &&
                      std::equal(copied.begin(), copied.end(), content.begin() + std::ptrdiff_t(version_.head.size()));
    if (!same)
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
std::optional<StateError> Save::placeOldVersion(bool keepBackup) const
{
    // The version read by its file index, and by its content: its head, then
    // the rest as the new content holds it. A write in place at the last
    // moment keeps the index, not the content.
    Handle old;
    const std::int64_t headEnd = std::int64_t(version_.head.size());
    const bool isVersionRead =
        holdsVersionRead(oldPath_, &old, GENERIC_READ | DELETE | FILE_READ_ATTRIBUTES) && fresh_.isOpen() &&
        contentOf(old.get(), 0) == [&] {
            Bytes read = version_.head;
            const Bytes rest = contentOf(fresh_.get(), headEnd);
            read.insert(read.end(), rest.begin(), rest.end());
            return read;
        }();
    if (!keepBackup && isVersionRead) {
        // Where it cannot go now, the next save of this file removes it.
        deleteByHandle(old.get());
    } else {
        old.reset();
        if (!system().moveFile(oldPath_.c_str(), backupPath().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            StateError kept = error(ErrorKind::SavedWithoutBackup, GetLastError());
            kept.backupName = utf8Of(lastPartOf(backupPath()));
            return kept;  // it stays under its hidden name, for the next save of this file to place
        }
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

}  // namespace

std::optional<FileStamp> stampOf(const std::string &fileName)
{
    Handle file;
    Identity identity;
    if (openShared(longPathOf(fileName), FILE_READ_ATTRIBUTES, &file) != 0 || identityOf(file.get(), &identity) != 0)
        return std::nullopt;
    return identity.stamp;
}

bool guardStandardStreams() { return true; }  // a closed standard handle never becomes a file's handle

StateFile::StateFile(std::string fileName) : fileName_(std::move(fileName)), version_(std::make_unique<Version>()) {}

StateFile::~StateFile() = default;

const FileStamp &StateFile::stamp() const { return version_->identity.stamp; }

std::optional<StateError> StateFile::open()
{
    version_->path = longPathOf(fileName_);
    if (const auto problem = nameProblem(lastPartOf(wideOf(fileName_))))
        return StateError::aboutFile(*problem, fileName_);
    if (const DWORD code = openShared(version_->path, GENERIC_READ, &version_->file))
        return withLastVersion(openFailure(fileName_, code), version_->path);
    const DWORD type = GetFileType(version_->file.get());
    if (type == FILE_TYPE_PIPE)
        return StateError::aboutFile(ErrorKind::IsFifo, fileName_);
    if (type != FILE_TYPE_DISK)
        return StateError::aboutFile(ErrorKind::IsDevice, fileName_);
    if (const DWORD code = identityOf(version_->file.get(), &version_->identity))
        return openFailure(fileName_, code);
    if (version_->identity.attributes & FILE_ATTRIBUTE_DIRECTORY)
        return StateError::aboutFile(ErrorKind::IsFolder, fileName_);
    if (version_->identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return StateError::aboutFile(ErrorKind::NotRegularFile, fileName_);
    if (version_->identity.stamp.size < minimumStateSize)
        return tooShort(fileName_, version_->identity.stamp.size);
    return std::nullopt;
}

std::optional<StateError> StateFile::readHead(Bytes *head)
{
    head->resize(std::size_t(stateHeadSize));
    std::size_t got = 0;
    if (const DWORD code = readAt(version_->file.get(), *head, 0, &got))
        return StateError::aboutFile(ErrorKind::CannotRead, fileName_, systemError(code));
    if (got < head->size())
        return tooShort(fileName_, std::int64_t(got));
    version_->head = *head;
    return std::nullopt;
}

bool StateFile::Version::isOwnWrite()
{
    if (!ownWrite) {
        ownWrite = markTokenOf(path, identity, head).has_value();
    }
    return *ownWrite;
}

bool StateFile::isOwnWrite() const { return version_->isOwnWrite(); }

std::optional<StateError> StateFile::replace(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    if (version_->identity.attributes & FILE_ATTRIBUTE_READONLY)
        return StateError::aboutFile(ErrorKind::ReadOnlyFile, fileName_);
    // ReplaceFileW would make the new content a file of one name, and leave
    // the version read under the other: the file would be split.
    if (version_->identity.links > 1)
        return StateError::aboutFile(ErrorKind::HasSecondName, fileName_);
    Save save(fileName_, *version_);
    save.takeLeftovers(&keepBackup);
    if (auto error = save.writeNewContent(newHead, &replaced->warnings))
        return error;
    if (auto error = save.checkVersionRead())
        return error;
    if (auto error = save.commit(keepBackup))
        return error;
    save.writtenStamp(&replaced->written);
    if (auto warning = save.placeOldVersion(keepBackup))
        replaced->warnings.push_back(*warning);
    return std::nullopt;
}

}  // namespace savestate
