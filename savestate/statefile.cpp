#include "statefile.h"

#include "fieldmap.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace savestate {

namespace {

StateError fileError(const std::string &fileName, ErrorKind kind, int code = 0)
{
    return StateError::aboutFile(kind, fileName, code);
}

StateError openFailure(const std::string &fileName, int code)
{
    switch (code) {
    case ENOENT: return fileError(fileName, ErrorKind::NotFound);
    case EACCES: return fileError(fileName, ErrorKind::ReadDenied);
    default: return fileError(fileName, ErrorKind::CannotOpen, code);
    }
}

StateError notRegular(const std::string &fileName, mode_t mode)
{
    if (S_ISDIR(mode))
        return fileError(fileName, ErrorKind::IsFolder);
    if (S_ISFIFO(mode))
        return fileError(fileName, ErrorKind::IsFifo);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return fileError(fileName, ErrorKind::IsDevice);
    return fileError(fileName, ErrorKind::NotRegularFile);
}

StateError tooShort(const std::string &fileName, std::int64_t size)
{
    StateError error = fileError(fileName, ErrorKind::TooShort);
    error.size = size;
    return error;
}

FileStamp stampFrom(const struct stat &status)
{
    return FileStamp{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::int64_t(status.st_size),
                     std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string randomSuffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint64_t value = generator();
    std::string suffix;
    do {
        suffix += digits[value % 36];
        value /= 36;
    } while (value != 0);
    return suffix;
}

// A file this save creates beside another: removed again unless kept.
class NewFile {
public:
    NewFile() = default;
    ~NewFile()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (!path_.empty() && !kept_)
            ::unlink(path_.c_str());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // An empty file only this process can read yet; errno on failure.
    bool create(const std::string &folder)
    {
        path_ = folder + "/.vantorra-XXXXXX";
        descriptor_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (descriptor_ < 0)
            path_.clear();
        return descriptor_ >= 0;
    }

    // A new name for an existing file; errno on failure.
    bool linkTo(const std::string &existing, const std::string &folder)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = folder + "/.vantorra-" + randomSuffix();
            if (::link(existing.c_str(), candidate.c_str()) == 0) {
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int descriptor() const { return descriptor_; }
    const std::string &path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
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

int syncFolder(const std::string &folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

bool failsAt(const FaultInjector &fault, SaveStep step) { return fault && fault(step); }

std::optional<FileStamp> stampOf(const std::string &fileName)
{
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0)
        return std::nullopt;
    return stampFrom(status);
}

StateFile::StateFile(std::string fileName) : fileName_(std::move(fileName)) {}

StateFile::~StateFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::optional<StateError> StateFile::open()
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    descriptor_ = ::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0)
        return openFailure(fileName_, errno);
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0)
        return openFailure(fileName_, errno);
    if (!S_ISREG(status.st_mode))
        return notRegular(fileName_, status.st_mode);
    if (status.st_size < minimumStateSize)
        return tooShort(fileName_, status.st_size);
    stamp_ = stampFrom(status);
    ownerId_ = status.st_uid;
    groupId_ = status.st_gid;
    mode_ = status.st_mode & 07777;
    return std::nullopt;
}

std::optional<StateError> StateFile::readHead(Bytes *head)
{
    head->resize(std::size_t(stateHeadSize));
    std::int64_t done = 0;
    while (done < stateHeadSize) {
        const ssize_t got = ::pread(descriptor_, head->data() + done, std::size_t(stateHeadSize - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fileError(fileName_, ErrorKind::CannotRead, errno);
        if (got == 0)
            return tooShort(fileName_, done);  // it shrank since it was opened
        done += got;
    }
    return std::nullopt;
}

std::optional<StateError> StateFile::checkWritable() const
{
    if (::access(fileName_.c_str(), W_OK) != 0)
        return fileError(fileName_, ErrorKind::NotWritable, errno);
    return std::nullopt;
}

std::optional<StateError> StateFile::replace(const Bytes &newHead, bool keepBackup, const FaultInjector &fault,
                                             FileStamp *written)
{
    const std::string &givenName = fileName_;
    char *resolved = ::realpath(givenName.c_str(), nullptr);
    if (!resolved)
        return StateError::notSaved(fileName_, FailedStep::FindRealPlace, errno);
    const std::string target(resolved);
    std::free(resolved);
    const std::string folder = folderOf(target);
    // The backup stands beside the name the user chose, never behind a link.
    const std::string backupName = givenName + ".bak";
    std::string backupFolder = folderOf(backupName);
    if (char *realFolder = ::realpath(backupFolder.c_str(), nullptr)) {
        backupFolder = realFolder;  // so that one folder is synced once
        std::free(realFolder);
    }

    if (keepBackup) {
        const long longestName = ::pathconf(backupFolder.c_str(), _PC_NAME_MAX);
        if (longestName > 0 && baseNameOf(backupName).size() > std::size_t(longestName))
            return fileError(fileName_, ErrorKind::BackupNameTooLong);
    }

    // The new content: the new head, then the rest of this version.
    NewFile fresh;
    if (!fresh.create(folder))
        return StateError::notSaved(fileName_, FailedStep::CreateNewFile, errno);
    auto keepOwnerAndMode = [this](int descriptor) { return giveOwnerAndMode(descriptor, ownerId_, groupId_, mode_); };
    int error = writeAt(fresh.descriptor(), reinterpret_cast<const char *>(newHead.data()), newHead.size(), 0);
    if (!error)
        error = copyData(descriptor_, fresh.descriptor(), off_t(newHead.size()), off_t(stamp_.size));
    if (!error && failsAt(fault, SaveStep::TempWrite))
        error = EIO;
    if (!error)
        error = keepOwnerAndMode(fresh.descriptor());
    if (!error && ::fdatasync(fresh.descriptor()) != 0)
        error = errno;
    if (error)
        return StateError::notSaved(fileName_, FailedStep::WriteNewContent, error);

    NewFile backup;
    if (keepBackup) {
        auto backupFailed = [&](int code) {
            StateError failure = StateError::notSaved(fileName_, FailedStep::MakeBackup, code);
            failure.backupName = baseNameOf(backupName);
            return failure;
        };
        if (failsAt(fault, SaveStep::BackupWrite))
            return backupFailed(EIO);
        if (backup.linkTo(target, backupFolder)) {
            struct stat linked {};
            if (::lstat(backup.path().c_str(), &linked) != 0 || stampFrom(linked).inode != stamp_.inode ||
                stampFrom(linked).device != stamp_.device)
                return fileError(fileName_, ErrorKind::ChangedWhileSaving);
        } else if (!linkImpossibleHere(errno)) {
            return backupFailed(errno);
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
                return backupFailed(error);
        }
    }

    // The last look before the replace: still the version that was read?
    const bool recheckFails = failsAt(fault, SaveStep::Recheck);
    struct stat opened {}, now {};
    if (recheckFails || ::fstat(descriptor_, &opened) != 0 || ::stat(target.c_str(), &now) != 0)
        return fileError(fileName_, ErrorKind::ChangedWhileSaving);
    if (stampFrom(opened) != stamp_ || stampFrom(now) != stamp_)
        return fileError(fileName_, ErrorKind::ChangedWhileSaving);

    if (keepBackup) {
        if (::rename(backup.path().c_str(), backupName.c_str()) != 0) {
            if (errno == ENAMETOOLONG)
                return fileError(fileName_, ErrorKind::BackupNameTooLong);
            return StateError::notSaved(fileName_, FailedStep::PlaceBackup, errno);
        }
        backup.keep();
    }
    if (failsAt(fault, SaveStep::Commit))
        return StateError::notSaved(fileName_, FailedStep::Replace, EIO);
    if (::rename(fresh.path().c_str(), target.c_str()) != 0)
        return StateError::notSaved(fileName_, FailedStep::Replace, errno);
    fresh.keep();

    struct stat result {};
    if (::fstat(fresh.descriptor(), &result) == 0)
        *written = stampFrom(result);

    // Without this a power cut could bring the old file back.
    error = syncFolder(folder);
    if (!error && keepBackup && backupFolder != folder)
        error = syncFolder(backupFolder);
    if (error)
        return fileError(fileName_, ErrorKind::FolderNotSynced, error);
    return std::nullopt;
}

}  // namespace savestate
