#include "statefile.h"

#include "fieldmap.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savestate {

namespace {

StateError fileError(const QString &fileName, const QString &reason)
{
    return StateError{fileName, {}, {}, reason};
}

QString openFailureReason(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("does not exist; choose an existing savestate");
    case EACCES: return QStringLiteral("cannot be read: permission denied");
    default: return QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(error));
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
                     std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                     std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { if (fd_ >= 0) ::close(fd_); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool failsAt(const FaultInjector &fault, SaveStep step) { return fault && fault(step); }

std::optional<FileStamp> stampOf(const QString &fileName)
{
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return std::nullopt;
    return stampFrom(status);
}

std::optional<StateError> readStateFile(const QString &fileName, std::int64_t maxBytes,
                                        QByteArray *content, FileStamp *stamp)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    const FileDescriptor file(::open(QFile::encodeName(fileName).constData(),
                                     O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return fileError(fileName, openFailureReason(errno));

    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return fileError(fileName, openFailureReason(errno));
    if (!S_ISREG(status.st_mode))
        return fileError(fileName, notRegularReason(status.st_mode));
    if (status.st_size < minimumStateSize)
        return fileError(fileName, tooShortReason(status.st_size));

    const std::int64_t wanted = maxBytes < 0 ? status.st_size : std::min<std::int64_t>(maxBytes, status.st_size);
    QByteArray &bytes = *content;
    bytes.resize(qsizetype(wanted));  // keeps the buffer's memory when it is large enough
    std::int64_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(file.get(), bytes.data() + done, size_t(wanted - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fileError(fileName, QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            break;  // the file shrank since fstat
        done += got;
    }
    if (done < std::min<std::int64_t>(wanted, minimumStateSize))
        return fileError(fileName, tooShortReason(done));
    bytes.truncate(qsizetype(done));
    if (stamp)
        *stamp = stampFrom(status);
    return std::nullopt;
}

std::optional<StateError> checkWritable(const QString &fileName)
{
    if (::access(QFile::encodeName(fileName).constData(), W_OK) != 0)
        return fileError(fileName, QStringLiteral("cannot be written: ") + QString::fromLocal8Bit(std::strerror(errno)) +
                                       QStringLiteral("; check its permissions"));
    return std::nullopt;
}

std::optional<StateError> replaceFileContent(const QString &fileName, const QByteArray &content,
                                             const FaultInjector &fault)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(fileName, QStringLiteral("cannot be written: ") + file.errorString());
    if (failsAt(fault, SaveStep::TempWrite) || file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fileError(fileName, QStringLiteral("cannot be written: %1; the file was left as it was").arg(reason));
    }
    if (failsAt(fault, SaveStep::Commit))
        file.cancelWriting();
    if (!file.commit())
        return fileError(fileName, QStringLiteral("cannot be written: %1; the file was left as it was")
                                       .arg(file.errorString()));
    return std::nullopt;
}

std::optional<StateError> writeCopy(const QString &copyName, const QByteArray &content,
                                    const QString &permissionsFrom, const FaultInjector &fault)
{
    if (QFileInfo(copyName).isSymLink() && !QFile::remove(copyName))
        return fileError(copyName, QStringLiteral("is a link that cannot be replaced by the backup"));
    QSaveFile file(copyName);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(copyName, QStringLiteral("cannot be written as a backup: ") + file.errorString());
    file.setPermissions(QFileInfo(permissionsFrom).permissions());
    if (failsAt(fault, SaveStep::BackupWrite))
        file.cancelWriting();
    if (file.write(content) != content.size() || !file.commit())
        return fileError(copyName, QStringLiteral("cannot be written as a backup: ") + file.errorString());
    return std::nullopt;
}

}  // namespace savestate
