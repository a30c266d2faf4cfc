// The file layer on Windows: the same promises as on POSIX systems, kept
// with Win32 calls. The savestate stays open with share modes that let the
// emulator go on writing; a save writes its new content to a hidden file
// beside it, checks right before the commit that the file still is the
// version read, then swaps the new content in with ReplaceFileW, which
// keeps the old file's attributes, owner and access list on the new one.
#include "savestate/statefile.h"

#include "save.h"
#include "text.h"

namespace savestate {

using namespace windows;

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
    if (auto error = save.waitUntilQuiet())
        return error;
    save.takeLeftovers(&keepBackup);
    if (auto error = save.writeNewContent(newHead, &replaced->warnings))
        return error;
    if (auto error = save.checkVersionRead())
        return error;
    if (auto error = save.commit(keepBackup))
        return error;
    save.writtenStamp(&replaced->written);
    return save.lastLook(keepBackup, &replaced->warnings);
}

}  // namespace savestate
