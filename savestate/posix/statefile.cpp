// The file layer on POSIX systems: StateFile over the steps of save.h.
#include "savestate/statefile.h"

#include "save.h"
#include "system.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace savestate {

using namespace posix;

namespace {

// A missing file and a denied read have kinds of their own and drop the code; any other failure
// carries the system's error along.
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

}  // namespace

// Fills whichever of descriptors 0 to 2 are closed with /dev/null, so that a file opened later
// cannot get such a number and receive what is meant for the terminal. This helps only before
// other files are opened. The result tells whether standard output was open on entry; a closed 0
// or 2 is filled but not reported.
bool guardStandardStreams()
{
    bool outputOpen = true;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputOpen = outputOpen && descriptor != STDOUT_FILENO;
        const int filler = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The system hands out the lowest free number, so with 0 open and 1 closed the filler is
        // already 1 and must stay open; only a filler that landed elsewhere is copied over and
        // closed.
        if (filler >= 0 && filler != descriptor) {
            ::dup2(filler, descriptor);
            ::close(filler);
        }
    }
    return outputOpen;
}

// O_PATH asks for no read permission on the file itself and does not block on a FIFO.
std::optional<FileStamp> stampOf(const std::string &fileName)
{
    const Descriptor file(system().openAt(AT_FDCWD, fileName.c_str(), O_PATH | O_CLOEXEC, 0));
    Status status;
    if (!file.isOpen() || statusOf(file.get(), &status) != 0)
        return std::nullopt;
    return status.stamp;
}

StateFile::StateFile(std::string fileName) : fileName_(std::move(fileName)), version_(std::make_unique<Version>()) {}

// Defined here because the unique_ptr can only destroy a complete Version, which save.h provides.
StateFile::~StateFile() = default;

const FileStamp &StateFile::stamp() const { return version_->status.stamp; }

std::optional<StateError> StateFile::open()
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    version_->file.reset(system().openAt(AT_FDCWD, fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
    if (!version_->file.isOpen())
        return openFailure(fileName_, errno);
    // Asked of the descriptor, not the name, so it describes the file opened even if the name
    // changes hands meanwhile.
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
    // Kept for replace, which takes the version's head from here, so readHead has to succeed
    // first.
    version_->head = *head;
    return std::nullopt;
}

bool StateFile::isOwnWrite() const { return version_->isOwnWrite(); }

std::optional<StateError> StateFile::replace(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    Save save(fileName_, *version_);
    if (auto error = save.openFolders(keepBackup))
        return error;
    if (auto error = save.refuseWhatCannotBeSaved())
        return error;
    if (auto error = save.waitUntilQuiet())
        return error;
    if (auto error = save.readVersion())
        return error;
    // May turn keepBackup off: when a killed write in place left its copy, that copy is now the
    // backup, and backing up the half-written savestate would overwrite it.
    save.handleLeftovers(&keepBackup);
    // With two links, for example, a new file would leave the second name on the old content, so
    // the file itself is written.
    auto refusal = save.keepsIdentity() ? save.replaceByNewFile(newHead, keepBackup, replaced)
                                        : save.writeInPlace(newHead, keepBackup, replaced);
    if (refusal)
        save.nameFolderInTheWay(*refusal);
    for (StateError &warning : replaced->warnings)
        save.nameFolderInTheWay(warning);
    return refusal;
}

}  // namespace savestate
