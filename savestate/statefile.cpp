#include "statefile.h"

#include "fieldmap.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace savestate {

namespace {

StateError fileError(const QString &fileName, const QString &reason)
{
    return StateError::aboutFile(fileName, reason);
}

QString notSavedReason(const QString &step, int code)
{
    return QStringLiteral("cannot be saved: %1: %2; the file was left as it was").arg(step, systemReason(code));
}

QString backupNameTooLongReason()
{
    return QStringLiteral("cannot be saved: name too long for a backup beside it; the file was left as it was");
}

QString changedOnDiskReason()
{
    return QStringLiteral("changed on disk while it was being saved; nothing was written, so save again");
}

QString openFailureReason(int code)
{
    switch (code) {
    case ENOENT: return QStringLiteral("does not exist; choose an existing savestate");
    case EACCES: return QStringLiteral("cannot be read: permission denied");
    default: return QStringLiteral("cannot be opened: ") + systemReason(code);
    }
}

QString notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder, not a savestate file");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a FIFO, not a savestate file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device, not a savestate file");
    return QStringLiteral("is not a regular file, so it cannot be a savestate");
}

QString tooShortReason(std::int64_t size)
{
    return QStringLiteral("holds %1 bytes; a savestate holds at least %2")
        .arg(groupedNumber(size), groupedNumber(minimumStateSize));
}

FileStamp stampFrom(const struct stat &status)
{
    return FileStamp{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::int64_t(status.st_size),
                     std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray baseNameOf(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

// A file this save creates beside another: removed again unless kept.
class NewFile {
public:
    NewFile() = default;
    ~NewFile()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (!path_.isEmpty() && !kept_)
            ::unlink(path_.constData());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // An empty file only this process can read yet; errno on failure.
    bool create(const QByteArray &folder)
    {
        path_ = folder + "/.vantorra-XXXXXX";
        descriptor_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (descriptor_ < 0)
            path_.clear();
        return descriptor_ >= 0;
    }

    // A new name for an existing file; errno on failure.
    bool linkTo(const QByteArray &existing, const QByteArray &folder)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate =
                folder + "/.vantorra-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            if (::link(existing.constData(), candidate.constData()) == 0) {
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int descriptor() const { return descriptor_; }
    const QByteArray &path() const { return path_; }
    void keep() { kept_ = true; }

private:
    QByteArray path_;
    int descriptor_ = -1;
    bool kept_ = false;
};

// Each returns 0 or the errno of the failure.
int writeAt(int descriptor, const char *data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(descriptor, data, size, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        data += done;
        size -= std::size_t(done);
        offset += done;
    }
    return 0;
}

int copyBytes(int from, int to, off_t begin, off_t end)
{
    loff_t in = begin, out = begin;
    while (in < end) {
        const ssize_t done = ::copy_file_range(from, &in, to, &out, std::size_t(end - in), 0);
        if (done > 0)
            continue;
        if (done == 0)
            return 0;  // the source shrank; the check before the replace sees it
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        // The kernel cannot copy between these files: copy through a small buffer.
        std::vector<char> buffer(64 * 1024);
        while (in < end) {
            const ssize_t got = ::pread(from, buffer.data(), std::min<std::size_t>(buffer.size(), std::size_t(end - in)), in);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno;
            if (got == 0)
                return 0;
            if (const int error = writeAt(to, buffer.data(), std::size_t(got), in))
                return error;
            in += got;
        }
        return 0;
    }
    return 0;
}

// Copies bytes begin..end of one file to the same places of another, leaving
// holes as holes, so that a sparse file stays sparse.
int copyData(int from, int to, off_t begin, off_t end)
{
    off_t position = begin;
    while (position < end) {
        off_t data = ::lseek(from, position, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // only a hole is left
        if (data < 0)
            data = position;  // the file system does not tell holes apart
        if (data >= end)
            break;
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = end;
        if (const int error = copyBytes(from, to, data, hole))
            return error;
        position = hole;
    }
    return ::ftruncate(to, end) == 0 ? 0 : errno;
}

// Gives a new file the owner, group and mode of the one it stands in for:
// root keeps the owner too, others keep the group where they belong to it.
// Returns 0 or the errno of the failure.
int giveOwnerAndMode(int descriptor, uid_t owner, gid_t group, mode_t mode)
{
    struct stat made {};
    if (::fstat(descriptor, &made) != 0)
        return errno;
    bool chowned = false;
    if (made.st_uid != owner && ::geteuid() == 0) {
        if (::fchown(descriptor, owner, group) != 0)
            return errno;
        chowned = true;
    } else if (made.st_gid != group) {
        if (::fchown(descriptor, uid_t(-1), group) != 0 && errno != EPERM)
            return errno;
        chowned = true;
    }
    // A change of owner clears the set-user and set-group bits, so the mode
    // comes after it.
    if (!chowned && (made.st_mode & 07777) == mode)
        return 0;
    return ::fchmod(descriptor, mode) == 0 ? 0 : errno;
}

int syncFolder(const QByteArray &folder)
{
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int result = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

bool linkImpossibleHere(int code)
{
    return code == EXDEV || code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS;
}

}  // namespace

QString systemReason(int code)
{
    switch (code) {
    case ENOSPC: return QStringLiteral("no space left on the disk");
    case EDQUOT: return QStringLiteral("the disk quota is used up");
    case EROFS: return QStringLiteral("read-only file system");
    case EACCES:
    case EPERM: return QStringLiteral("permission denied");
    case EIO: return QStringLiteral("input/output error");
    case ENAMETOOLONG: return QStringLiteral("name too long");
    default: {
        QString text = QString::fromLocal8Bit(std::strerror(code));
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return text;
    }
    }
}

bool failsAt(const FaultInjector &fault, SaveStep step) { return fault && fault(step); }

std::optional<FileStamp> stampOf(const QString &fileName)
{
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return std::nullopt;
    return stampFrom(status);
}

StateFile::StateFile(QString fileName) : fileName_(std::move(fileName)) {}

StateFile::~StateFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::optional<StateError> StateFile::open()
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    descriptor_ = ::open(QFile::encodeName(fileName_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0)
        return fileError(fileName_, openFailureReason(errno));
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0)
        return fileError(fileName_, openFailureReason(errno));
    if (!S_ISREG(status.st_mode))
        return fileError(fileName_, notRegularReason(status.st_mode));
    if (status.st_size < minimumStateSize)
        return fileError(fileName_, tooShortReason(status.st_size));
    stamp_ = stampFrom(status);
    ownerId_ = status.st_uid;
    groupId_ = status.st_gid;
    mode_ = status.st_mode & 07777;
    return std::nullopt;
}

std::optional<StateError> StateFile::readHead(QByteArray *head)
{
    head->resize(qsizetype(stateHeadSize));
    std::int64_t done = 0;
    while (done < stateHeadSize) {
        const ssize_t got = ::pread(descriptor_, head->data() + done, std::size_t(stateHeadSize - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fileError(fileName_, QStringLiteral("cannot be read: ") + systemReason(errno));
        if (got == 0)
            return fileError(fileName_, tooShortReason(done));  // it shrank since it was opened
        done += got;
    }
    return std::nullopt;
}

std::optional<StateError> StateFile::checkWritable() const
{
    if (::access(QFile::encodeName(fileName_).constData(), W_OK) != 0)
        return fileError(fileName_, QStringLiteral("cannot be saved: %1; check its permissions").arg(systemReason(errno)));
    return std::nullopt;
}

std::optional<StateError> StateFile::replace(const QByteArray &newHead, bool keepBackup, const FaultInjector &fault,
                                             FileStamp *written)
{
    const QByteArray givenName = QFile::encodeName(fileName_);
    char *resolved = ::realpath(givenName.constData(), nullptr);
    if (!resolved)
        return fileError(fileName_, notSavedReason(QStringLiteral("its real place cannot be found"), errno));
    const QByteArray target(resolved);
    std::free(resolved);
    const QByteArray folder = folderOf(target);
    // The backup stands beside the name the user chose, never behind a link.
    const QByteArray backupName = givenName + ".bak";
    QByteArray backupFolder = folderOf(backupName);
    if (char *realFolder = ::realpath(backupFolder.constData(), nullptr)) {
        backupFolder = realFolder;  // so that one folder is synced once
        std::free(realFolder);
    }

    if (keepBackup) {
        const long longestName = ::pathconf(backupFolder.constData(), _PC_NAME_MAX);
        if (longestName > 0 && baseNameOf(backupName).size() > longestName)
            return fileError(fileName_, backupNameTooLongReason());
    }

    // The new content: the new head, then the rest of this version.
    NewFile fresh;
    if (!fresh.create(folder))
        return fileError(fileName_, notSavedReason(QStringLiteral("a new file cannot be created in its folder"), errno));
    auto keepOwnerAndMode = [this](int descriptor) { return giveOwnerAndMode(descriptor, ownerId_, groupId_, mode_); };
    int error = writeAt(fresh.descriptor(), newHead.constData(), std::size_t(newHead.size()), 0);
    if (!error)
        error = copyData(descriptor_, fresh.descriptor(), off_t(newHead.size()), off_t(stamp_.size));
    if (!error && failsAt(fault, SaveStep::TempWrite))
        error = EIO;
    if (!error)
        error = keepOwnerAndMode(fresh.descriptor());
    if (!error && ::fdatasync(fresh.descriptor()) != 0)
        error = errno;
    if (error)
        return fileError(fileName_, notSavedReason(QStringLiteral("writing the new content failed"), error));

    NewFile backup;
    if (keepBackup) {
        const QString step = QStringLiteral("the backup %1 cannot be made").arg(QString::fromLocal8Bit(baseNameOf(backupName)));
        if (failsAt(fault, SaveStep::BackupWrite))
            return fileError(fileName_, notSavedReason(step, EIO));
        if (backup.linkTo(target, backupFolder)) {
            struct stat linked {};
            if (::lstat(backup.path().constData(), &linked) != 0 || stampFrom(linked).inode != stamp_.inode ||
                stampFrom(linked).device != stamp_.device)
                return fileError(fileName_, changedOnDiskReason());
        } else if (!linkImpossibleHere(errno)) {
            return fileError(fileName_, notSavedReason(step, errno));
        } else {
            // No hard links here (a FAT-style file system, another disk): copy.
            error = backup.create(backupFolder) ? 0 : errno;
            if (!error)
                error = copyData(descriptor_, backup.descriptor(), 0, off_t(stamp_.size));
            if (!error)
                error = keepOwnerAndMode(backup.descriptor());
            if (!error && ::fdatasync(backup.descriptor()) != 0)
                error = errno;
            if (error)
                return fileError(fileName_, notSavedReason(step, error));
        }
    }

    // The last look before the replace: still the version that was read?
    const bool recheckFails = failsAt(fault, SaveStep::Recheck);
    struct stat opened {}, now {};
    if (recheckFails || ::fstat(descriptor_, &opened) != 0 || ::stat(target.constData(), &now) != 0)
        return fileError(fileName_, changedOnDiskReason());
    if (stampFrom(opened) != stamp_ || stampFrom(now) != stamp_)
        return fileError(fileName_, changedOnDiskReason());

    if (keepBackup) {
        if (::rename(backup.path().constData(), backupName.constData()) != 0) {
            if (errno == ENAMETOOLONG)
                return fileError(fileName_, backupNameTooLongReason());
            return fileError(fileName_, notSavedReason(QStringLiteral("the backup cannot be put in place"), errno));
        }
        backup.keep();
    }
    if (failsAt(fault, SaveStep::Commit))
        return fileError(fileName_, notSavedReason(QStringLiteral("it cannot be replaced"), EIO));
    if (::rename(fresh.path().constData(), target.constData()) != 0)
        return fileError(fileName_, notSavedReason(QStringLiteral("it cannot be replaced"), errno));
    fresh.keep();

    struct stat result {};
    if (::fstat(fresh.descriptor(), &result) == 0)
        *written = stampFrom(result);

    // Without this a power cut could bring the old file back.
    error = syncFolder(folder);
    if (!error && keepBackup && backupFolder != folder)
        error = syncFolder(backupFolder);
    if (error)
        return fileError(fileName_, QStringLiteral("was saved, but its folder could not be synced to disk: ") +
                                        systemReason(error));
    return std::nullopt;
}

}  // namespace savestate
