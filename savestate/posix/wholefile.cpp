/*
 * Reads a file whole, accepting it only if it held still meanwhile, and creates a file under a
 * name that nothing holds yet. Both go through the replaceable system() and turn error numbers
 * into a StateError, with nullopt for success. The stamp a read hands back belongs to the very
 * bytes it returns.
 */
#include "savestate/wholefile.h"

#include "folder.h"
#include "save.h"
#include "system.h"

#include <cerrno>
#include <fcntl.h>

namespace savestate {

using namespace posix;

std::optional<StateError> readWholeFile(const std::string &fileName, Bytes *content, FileStamp *stamp)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the
    // regular file check then refuses.
    const Descriptor file(system().openAt(AT_FDCWD, fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
    if (!file.isOpen())
        return StateError::aboutFile(errno == ENOENT ? ErrorKind::NotFound : ErrorKind::CannotOpen, fileName,
                                     systemError(errno));
    Status before;
    if (statusOf(file.get(), &before) != 0 || !before.isRegular())
        return StateError::aboutFile(ErrorKind::NotRegularFile, fileName);
    content->assign(std::size_t(before.stamp.size), 0);
    std::size_t got = 0;
    if (const int error = readAt(file.get(), *content, 0, &got))
        return StateError::aboutFile(ErrorKind::CannotRead, fileName, systemError(error));
    Status after;
    // A file that shrank gives too few bytes; other changes are looked for by comparing the status
    // from before and after the read. On this failure content is already overwritten, but stamp is
    // not.
    if (got != content->size() || statusOf(file.get(), &after) != 0 || !after.untouchedSince(before))
        return StateError::aboutFile(ErrorKind::ChangedWhileSaving, fileName);
    *stamp = before.stamp;
    return std::nullopt;
}

std::optional<StateError> writeNewFile(const std::string &fileName, const Bytes &content)
{
    Folder folder;
    if (const int error = folder.open(folderPartOf(fileName)))
        return StateError::notSaved(fileName, FailedStep::CreateNewFile, systemError(error));
    const std::string name = lastPartOf(fileName);
    // O_EXCL makes the check and the creation one step, so a file another program just put there
    // is refused, not overwritten.
    const Descriptor file(
        system().openAt(folder.descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.isOpen())
        return errno == EEXIST ? StateError::aboutFile(ErrorKind::ChangedSinceLoad, fileName)
                               : StateError::notSaved(fileName, FailedStep::CreateNewFile, systemError(errno));
    Status made;
    // Taken before the first write, so that a failure in any later step can still tell this file
    // from another under the name.
    int error = statusOf(file.get(), &made);
    if (!error)
        error = writeAt(file.get(), content, 0);
    if (!error)
        error = syncFile(file.get());
    if (!error)
        error = folder.sync();  // the new name too, or a power cut takes the file away again
    if (!error)
        return std::nullopt;
    // The half-written file this call made, and only while the name still holds it.
    folder.removeIfHolds(name, made);
    return StateError::notSaved(fileName, FailedStep::WriteNewContent, systemError(error));
}

}  // namespace savestate
