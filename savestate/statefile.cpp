#include "statefile.h"

#include "files/attributes.h"
#include "files/descriptor.h"
#include "files/folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savestate {

using namespace files;

struct StateFile::Version {
    Descriptor file;
    Status status;
    Bytes head;
    // Whether it carries the mark of this program's save that wrote it, and
    // that save's token; looked at when a save asks, not on every load.
    std::optional<bool> ownWrite;
    std::string ownToken;
    bool isOwnWrite();
};

namespace {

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

// Where the old version went at the commit: a hidden name in the
// savestate's folder. An exchange is undone by swapping again, a rename by
// renaming the old version back.
struct Committed {
    std::string oldName;
    bool exchanged = false;
};

std::error_code systemError(int code) { return code ? std::error_code(code, std::generic_category()) : std::error_code(); }

bool linkImpossibleHere(int code)
{
    return code == EXDEV || code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS;
}

bool exchangeUnsupported(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

// The head of an open file, or less where it is shorter.
Bytes headOf(int descriptor)
{
    Bytes head(static_cast<std::size_t>(stateHeadSize));
    std::size_t got = 0;
    if (readAt(descriptor, head, 0, &got) != 0)
        got = 0;
    head.resize(got);
    return head;
}

// Whether a file carries the mark of this program's save that wrote it, and
// is still that version: its mark names its stamp and the hash of its head.
bool carriesOwnMark(int descriptor, const Status &status, const Bytes &head, std::string *token = nullptr)
{
    const std::optional<EditorMark> mark = readMark(descriptor);
    if (!mark || mark->stamp != status.stamp || mark->headHash != hashOf(head))
        return false;
    if (token)
        *token = mark->token;
    return true;
}

// Makes a copy of an open file as a new file in a folder; the caller names it.
int copyInto(NewFile &copy, int from, const Status &fromStatus, bool allowUnnamed, bool *failedAttribute)
{
    *failedAttribute = false;
    if (const int error = copy.create(allowUnnamed))
        return error;
    if (const int error = copyData(from, copy.descriptor(), 0, fromStatus.stamp.size))
        return error;
    if (const int error = giveAttributesOf(from, fromStatus, copy.descriptor(), failedAttribute))
        return error;
    return syncFile(copy.descriptor());
}

// The old version, under a hidden name in the savestate's folder, becomes
// the backup: renamed beside the given name, or copied there when that is
// on another file system. A backup that already is this version is kept.
int moveToBackup(const Folders &folders, const std::string &oldName, bool allowUnnamed)
{
    Status old, existing;
    if (const int error = folders.file().statusOf(oldName, &old))
        return error;
    if (folders.backup().statusOf(folders.backupName, &existing) == 0 && existing.sameFileAs(old))
        return folders.file().remove(oldName);
    const int renamed = folders.file().rename(oldName, folders.backup(), folders.backupName);
    if (renamed != EXDEV)
        return renamed;
    Descriptor from;
    if (const int error = folders.file().openForReading(oldName, &from))
        return error;
    NewFile copy(folders.backup(), hiddenName(newToken()));
    bool failedAttribute = false;
    if (const int error = copyInto(copy, from.get(), old, allowUnnamed, &failedAttribute))
        return error;
    if (const int error = copy.giveName())
        return error;
    if (const int error = folders.backup().rename(copy.hiddenName(), folders.backup(), folders.backupName))
        return error;
    copy.release();
    return folders.file().remove(oldName);
}

StateError openFailure(const std::string &fileName, int code)
{
    switch (code) {
    case ENOENT: return StateError::aboutFile(ErrorKind::NotFound, fileName);
    case EACCES: return StateError::aboutFile(ErrorKind::ReadDenied, fileName);
    default: return StateError::aboutFile(ErrorKind::CannotOpen, fileName, systemError(code));
    }
}

StateError notRegular(const std::string &fileName, const Status &status)
{
    if (status.isFolder())
        return StateError::aboutFile(ErrorKind::IsFolder, fileName);
    if (status.isFifo())
        return StateError::aboutFile(ErrorKind::IsFifo, fileName);
    if (status.isDevice())
        return StateError::aboutFile(ErrorKind::IsDevice, fileName);
    return StateError::aboutFile(ErrorKind::NotRegularFile, fileName);
}

StateError tooShort(const std::string &fileName, std::int64_t size)
{
    StateError error = StateError::aboutFile(ErrorKind::TooShort, fileName);
    error.size = size;
    return error;
}

StateError withBackupName(StateError error, const std::string &name)
{
    error.backupName = name;
    return error;
}

// The steps of one save, in the order they run. Each returns the error that
// ends the save, having undone what it did.
class Save {
public:
    Save(const std::string &fileName, StateFile::Version &version)
        : fileName_(fileName), version_(version), allowUnnamed_(true), token_(newToken())
    {
    }

    std::optional<StateError> openFolders(bool keepBackup);
    std::optional<StateError> refuseOthersFileInStickyFolder() const;
    void removeLeftovers(bool keepBackup) const;
    std::optional<StateError> writeNewContent(NewFile &fresh, const Bytes &newHead) const;
    std::optional<StateError> commit(NewFile &fresh, Committed *committed) const;
    std::optional<StateError> keepOldVersion(const Committed &committed, bool keepBackup) const;
    std::optional<StateError> syncFolders(bool keepBackup) const;

    const Folders &folders() const { return folders_; }
    const std::string &token() const { return token_; }

private:
    std::optional<StateError> commitByRename(NewFile &fresh, Committed *committed) const;
    bool entryIsVersionRead(const std::string &name) const;
    StateError error(ErrorKind kind, int code = 0) const { return StateError::aboutFile(kind, fileName_, systemError(code)); }
    StateError notSaved(FailedStep step, int code) const { return StateError::notSaved(fileName_, step, systemError(code)); }

    const std::string &fileName_;
    StateFile::Version &version_;
    const bool allowUnnamed_;
    const std::string token_;
    Folders folders_;
};

// One handle for the savestate's folder, found by following the name's
// links once and checked to hold the very file that was read; from here on
// no path is looked up again.
std::optional<StateError> Save::openFolders(bool keepBackup)
{
    Place &place = folders_.place;
    if (const int code = findPlace(fileName_, &place))
        return notSaved(FailedStep::OpenFolder, code);
    if (place.throughOpenStream)
        return error(ErrorKind::NotInAFolder);
    Status entry;
    if (folders_.file().statusOf(place.name, &entry) != 0 || !entry.sameFileAs(version_.status))
        return error(ErrorKind::ChangedWhileSaving);
    // The backup stands beside the name the user chose, never behind a link.
    folders_.backupName = lastPartOf(fileName_) + ".bak";
    if (keepBackup) {
        const long longestName = folders_.backup().longestName();
        if (longestName > 0 && folders_.backupName.size() > std::size_t(longestName))
            return error(ErrorKind::BackupNameTooLong);
    }
    return std::nullopt;
}

// In a sticky folder (such as /tmp) only a file's owner may replace it: say
// so before anything is written or linked.
std::optional<StateError> Save::refuseOthersFileInStickyFolder() const
{
    const Status &folder = folders_.file().status();
    const unsigned user = ::geteuid();
    if (folder.isStickyFolder() && user != 0 && version_.status.owner != user && folder.owner != user)
        return error(ErrorKind::OthersFileInStickyFolder);
    return std::nullopt;
}

// What killed saves of this file's owner or of this user left here goes;
// in a shared folder other users' files stay. When the savestate is still
// the write of a save killed right after its commit, that save's old
// version is kept as the backup it meant to make.
void Save::removeLeftovers(bool keepBackup) const
{
    const std::string pending = version_.isOwnWrite() && !keepBackup ? version_.ownToken : std::string();
    folders_.file().removeLeftovers([&](const std::string &name, const Status &leftover) {
        if (leftover.owner != version_.status.owner && leftover.owner != ::geteuid())
            return false;
        if (pending.empty() || (name != hiddenName(pending) && name != hiddenName(pending, "o")))
            return true;
        Descriptor old;
        Status status;
        if (folders_.file().openForReading(name, &old) != 0 || statusOf(old.get(), &status) != 0 ||
            carriesOwnMark(old.get(), status, headOf(old.get())))
            return true;  // the new content of that save, or an older write of this program
        return moveToBackup(folders_, name, allowUnnamed_) != 0;
    });
}

// The new head, then the rest of the version read, in a new file that has
// everything the savestate was and the mark that names what it holds.
std::optional<StateError> Save::writeNewContent(NewFile &fresh, const Bytes &newHead) const
{
    if (const int code = fresh.create(allowUnnamed_))
        return notSaved(FailedStep::CreateNewFile, code);
    const int descriptor = fresh.descriptor();
    int code = writeAt(descriptor, newHead, 0);
    if (!code)
        code = copyData(version_.file.get(), descriptor, std::int64_t(newHead.size()), version_.status.stamp.size);
    if (code)
        return notSaved(FailedStep::WriteNewContent, code);
    bool failedAttribute = false;
    if ((code = giveAttributesOf(version_.file.get(), version_.status, descriptor, &failedAttribute)))
        return notSaved(failedAttribute ? FailedStep::KeepAttributes : FailedStep::WriteNewContent, code);
    Status made;
    if ((code = statusOf(descriptor, &made)))
        return notSaved(FailedStep::WriteNewContent, code);
    // Where the file system keeps no extended attributes there is no mark,
    // and a later run backs this write up like any other version.
    writeMark(descriptor, EditorMark{made.stamp, hashOf(newHead), token_});
    if ((code = syncFile(descriptor)))
        return notSaved(FailedStep::WriteNewContent, code);
    return std::nullopt;
}

// Whether a name in the savestate's folder holds the version read: the same
// file, size and time, and the same head bytes, so that a rewrite in place
// is seen even where times are kept in whole seconds.
bool Save::entryIsVersionRead(const std::string &name) const
{
    Descriptor file;
    Status status;
    if (folders_.file().openForReading(name, &file) != 0 || statusOf(file.get(), &status) != 0)
        return false;
    return status.stamp == version_.status.stamp && headOf(file.get()) == version_.head;
}

// Swaps the new content in, in one step, then confirms that what came out
// is the version read; if it is not, another program wrote the file at the
// last moment: its version is swapped back and the save refused.
std::optional<StateError> Save::commit(NewFile &fresh, Committed *committed) const
{
    if (const int code = fresh.giveName())
        return notSaved(FailedStep::CreateNewFile, code);
    const int code = folders_.file().exchange(fresh.hiddenName(), folders_.name());
    if (exchangeUnsupported(code))
        return commitByRename(fresh, committed);
    if (code == ENOENT)
        return error(ErrorKind::ChangedWhileSaving);  // removed at the last moment
    if (code)
        return notSaved(FailedStep::Replace, code);

    *committed = Committed{fresh.hiddenName(), true};
    if (!entryIsVersionRead(fresh.hiddenName())) {
        if (const int undo = folders_.file().exchange(fresh.hiddenName(), folders_.name())) {
            fresh.release();
            return withBackupName(error(ErrorKind::ChangedWhileSaving, undo), fresh.hiddenName());
        }
        return error(ErrorKind::ChangedWhileSaving);  // the new content goes with its hidden name
    }
    fresh.release();  // its hidden name now holds the old version
    return std::nullopt;
}

// Where the file system cannot swap two names: a second name keeps the
// version read, is checked, and the new content is renamed over the file.
// Between that check and the rename (one system call) another program's
// rename over the file would be lost, and its write in place would land in
// the old version kept. Where no second name can be made, a copy of the
// version read stands in for it.
std::optional<StateError> Save::commitByRename(NewFile &fresh, Committed *committed) const
{
    NewFile old(folders_.file(), hiddenName(token_, "o"));
    const int linked = folders_.file().link(folders_.name(), old.hiddenName());
    if (linked == 0) {
        old.ownName();  // from here on it is removed on failure
        if (!entryIsVersionRead(old.hiddenName()))
            return error(ErrorKind::ChangedWhileSaving);
    } else if (linkImpossibleHere(linked)) {
        bool failedAttribute = false;
        int code = copyInto(old, version_.file.get(), version_.status, allowUnnamed_, &failedAttribute);
        if (!code)
            code = old.giveName();
        if (code)
            return notSaved(failedAttribute ? FailedStep::KeepAttributes : FailedStep::Replace, code);
        if (!entryIsVersionRead(folders_.name()))
            return error(ErrorKind::ChangedWhileSaving);
    } else {
        return notSaved(FailedStep::Replace, linked);
    }
    if (const int code = folders_.file().rename(fresh.hiddenName(), folders_.file(), folders_.name()))
        return notSaved(FailedStep::Replace, code);
    fresh.release();
    old.release();
    *committed = Committed{old.hiddenName(), false};
    return std::nullopt;
}

// After the confirmed commit the old version becomes the backup, or goes
// when it is this program's own last write. When it cannot be kept, the
// commit is undone: a failed save leaves the backup as it was.
std::optional<StateError> Save::keepOldVersion(const Committed &committed, bool keepBackup) const
{
    const int code = keepBackup ? moveToBackup(folders_, committed.oldName, allowUnnamed_) : folders_.file().remove(committed.oldName);
    if (!code)
        return std::nullopt;
    const int undo = committed.exchanged ? folders_.file().exchange(committed.oldName, folders_.name())
                                         : folders_.file().rename(committed.oldName, folders_.file(), folders_.name());
    if (undo)
        return withBackupName(error(ErrorKind::SavedWithoutBackup, code), folders_.backupName);
    if (committed.exchanged)
        folders_.file().remove(committed.oldName);  // the new content, swapped back out
    return withBackupName(notSaved(FailedStep::MakeBackup, code), folders_.backupName);
}

// Without this a power cut could bring the old file back.
std::optional<StateError> Save::syncFolders(bool keepBackup) const
{
    int code = folders_.file().sync();
    if (!code && keepBackup && !folders_.backup().isSameFolderAs(folders_.file()))
        code = folders_.backup().sync();
    if (code)
        return error(ErrorKind::FolderNotSynced, code);
    return std::nullopt;
}

}  // namespace

bool guardStandardStreams()
{
    bool outputOpen = true;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputOpen = outputOpen && descriptor != STDOUT_FILENO;
        const int filler = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (filler >= 0 && filler != descriptor) {
            ::dup2(filler, descriptor);
            ::close(filler);
        }
    }
    return outputOpen;
}

std::optional<FileStamp> stampOf(const std::string &fileName)
{
    const Descriptor file(::open(fileName.c_str(), O_PATH | O_CLOEXEC));
    Status status;
    if (!file.isOpen() || statusOf(file.get(), &status) != 0)
        return std::nullopt;
    return status.stamp;
}

StateFile::StateFile(std::string fileName) : fileName_(std::move(fileName)), version_(std::make_unique<Version>()) {}

StateFile::~StateFile() = default;

const FileStamp &StateFile::stamp() const { return version_->status.stamp; }

std::optional<StateError> StateFile::open()
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    version_->file.reset(::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!version_->file.isOpen())
        return openFailure(fileName_, errno);
    if (const int code = statusOf(version_->file.get(), &version_->status))
        return openFailure(fileName_, code);
    if (!version_->status.isRegular())
        return notRegular(fileName_, version_->status);
    if (version_->status.stamp.size < minimumStateSize)
        return tooShort(fileName_, version_->status.stamp.size);
    return std::nullopt;
}

std::optional<StateError> StateFile::readHead(Bytes *head)
{
    head->resize(std::size_t(stateHeadSize));
    std::size_t got = 0;
    if (const int code = readAt(version_->file.get(), *head, 0, &got))
        return StateError::aboutFile(ErrorKind::CannotRead, fileName_, systemError(code));
    if (got < head->size())
        return tooShort(fileName_, std::int64_t(got));  // it shrank since it was opened
    version_->head = *head;
    return std::nullopt;
}

bool StateFile::Version::isOwnWrite()
{
    if (!ownWrite)
        ownWrite = carriesOwnMark(file.get(), status, head, &ownToken);
    return *ownWrite;
}

bool StateFile::isOwnWrite() const { return version_->isOwnWrite(); }

std::optional<StateError> StateFile::checkWritable() const
{
    if (::access(fileName_.c_str(), W_OK) != 0)
        return StateError::aboutFile(ErrorKind::NotWritable, fileName_, systemError(errno));
    return std::nullopt;
}

std::optional<StateError> StateFile::replace(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    Save save(fileName_, *version_);
    if (auto error = save.openFolders(keepBackup))
        return error;
    if (auto error = save.refuseOthersFileInStickyFolder())
        return error;
    save.removeLeftovers(keepBackup);
    // Tells other saves in this folder that the old version, once it is
    // swapped out under a hidden name, is still in use.
    ::flock(version_->file.get(), LOCK_SH | LOCK_NB);

    NewFile fresh(save.folders().file(), hiddenName(save.token()));
    if (auto error = save.writeNewContent(fresh, newHead))
        return error;
    Committed committed;
    if (auto error = save.commit(fresh, &committed))
        return error;
    Status made;
    if (statusOf(fresh.descriptor(), &made) == 0)
        replaced->written = made.stamp;
    auto error = save.keepOldVersion(committed, keepBackup);
    if (error && error->kind != ErrorKind::SavedWithoutBackup)
        return error;  // the commit was undone
    if (error)
        replaced->warnings.push_back(*error);
    else if (auto notSynced = save.syncFolders(keepBackup))
        replaced->warnings.push_back(*notSynced);
    return std::nullopt;
}

}  // namespace savestate
