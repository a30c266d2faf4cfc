#include "savestate/wholefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savestate {

namespace {

std::error_code lastError() { return {errno, std::system_category()}; }

}  // namespace

std::optional<StateError> readWholeFile(const std::string &fileName, Bytes *content)
{
    const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return StateError::aboutFile(errno == ENOENT ? ErrorKind::NotFound : ErrorKind::CannotOpen, fileName,
                                     lastError());
    struct stat status {};
    std::optional<StateError> failed;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        failed = StateError::aboutFile(ErrorKind::NotRegularFile, fileName);
    } else {
        content->assign(std::size_t(status.st_size), 0);
        std::size_t done = 0;
        while (done < content->size()) {
            const ssize_t got = ::read(descriptor, content->data() + done, content->size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = StateError::aboutFile(ErrorKind::CannotRead, fileName, got < 0 ? lastError() : std::error_code());
                break;
            }
            done += std::size_t(got);
        }
    }
    ::close(descriptor);
    return failed;
}

std::optional<StateError> writeNewFile(const std::string &fileName, const Bytes &content)
{
    const int descriptor = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return errno == EEXIST ? StateError::aboutFile(ErrorKind::ChangedSinceLoad, fileName)
                               : StateError::notSaved(fileName, FailedStep::CreateNewFile, lastError());
    std::size_t done = 0;
    std::optional<StateError> failed;
    while (done < content.size()) {
        const ssize_t wrote = ::write(descriptor, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            failed = StateError::notSaved(fileName, FailedStep::WriteNewContent, lastError());
            break;
        }
        done += std::size_t(wrote);
    }
    if (!failed && ::fsync(descriptor) != 0)
        failed = StateError::notSaved(fileName, FailedStep::WriteNewContent, lastError());
    ::close(descriptor);
    if (failed)
        ::unlink(fileName.c_str());  // the half-written file this call made, nobody else's
    return failed;
}

}  // namespace savestate
