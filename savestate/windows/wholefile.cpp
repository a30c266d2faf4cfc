/*
 * Reads a file in one piece and creates a new one. The reader accepts the bytes only if the file's
 * stamp is the same before and after the read; the writer takes only a name that is still free,
 * and deletes its own file again if writing or flushing fails.
 */
#include "savestate/wholefile.h"

#include "savestate/windows/files.h"
#include "savestate/windows/system.h"
#include "savestate/windows/text.h"

namespace savestate {

using namespace windows;

// Sets *stamp only on success; *content may already be resized or filled when an error is
// returned.
std::optional<StateError> readWholeFile(const std::string &fileName, Bytes *content, FileStamp *stamp)
{
    Handle file;
    if (const DWORD code = openShared(longPathOf(fileName), GENERIC_READ, &file))
        return StateError::aboutFile(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                                         ? ErrorKind::NotFound
                                         : ErrorKind::CannotOpen,
                                     fileName, systemError(code));
    Identity before;
    if (GetFileType(file.get()) != FILE_TYPE_DISK || identityOf(file.get(), &before) != 0 ||
        (before.attributes & FILE_ATTRIBUTE_DIRECTORY))
        return StateError::aboutFile(ErrorKind::NotRegularFile, fileName);
    content->assign(std::size_t(before.stamp.size), 0);
    std::size_t got = 0;
    if (const DWORD code = readAt(file.get(), *content, 0, &got))
        return StateError::aboutFile(ErrorKind::CannotRead, fileName, systemError(code));
    Identity after;
    // The buffer has the size seen at first: a file that shrank gives a short read, and one that
    // grew shows in the second stamp.
    if (got != content->size() || identityOf(file.get(), &after) != 0 || !(after.stamp == before.stamp))
        return StateError::aboutFile(ErrorKind::ChangedWhileSaving, fileName);
    *stamp = before.stamp;
    return std::nullopt;
}

std::optional<StateError> writeNewFile(const std::string &fileName, const Bytes &content)
{
    // Share mode 0 keeps others from opening the file while it is written, and DELETE access is
    // needed to remove it through this handle after a failure.
    const Handle file(system().createFile(longPathOf(fileName).c_str(), GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL));
    if (!file.isOpen()) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                   ? StateError::aboutFile(ErrorKind::ChangedSinceLoad, fileName)
                   : StateError::notSaved(fileName, FailedStep::CreateNewFile, systemError(code));
    }
    DWORD code = writeAt(file.get(), content, 0);
    // A disk error may show only at the flush, so it counts as a failed write.
    if (!code && !system().flushFileBuffers(file.get()))
        code = GetLastError();
    if (!code)
        return std::nullopt;
    // The half-written file this call made, nobody else's: deleted through its handle.
    deleteByHandle(file.get());
    return StateError::notSaved(fileName, FailedStep::WriteNewContent, systemError(code));
}

}  // namespace savestate
