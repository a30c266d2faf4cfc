#include "process.h"

#include "edit.h"
#include "statefile.h"

namespace savestate {

namespace {

// Opens a savestate and reads its head.
std::optional<StateError> openAndReadHead(StateFile &file, Bytes *head)
{
    if (auto error = file.open())
        return error;
    return file.readHead(head);
}

}  // namespace

std::optional<StateError> Process::LoadState(const std::string &fileName, FieldTexts &texts)
{
    if (fileName.empty())
        return std::nullopt;
    StateFile file(fileName);
    Bytes head;
    if (auto error = openAndReadHead(file, &head))
        return error;
    readFieldTexts(head, texts);
    // Whether it is this program's own write is asked when it is saved.
    const bool isSavestate = looksLikeSavestate(head);
    loaded_.remember(fileName, file.stamp(), std::move(head), isSavestate, false);
    return std::nullopt;
}

std::optional<StateError> Process::SaveState(const std::string &fileName, FieldTexts &texts, FillGroups groups,
                                             SaveConsent consent)
{
    if (fileName.empty())
        return std::nullopt;

    // Every box is checked before the file is touched.
    if (auto error = checkFieldTexts(texts))
        return error;

    StateFile file(fileName);
    Bytes head;
    if (auto error = openAndReadHead(file, &head))
        return error;
    // The version loaded, by its stamp and, where times are kept in whole
    // seconds, by its bytes too.
    const bool isLoadedVersion =
        loaded_.name() == fileName && file.stamp() == loaded_.version() && head == loaded_.head();
    if (!isLoadedVersion && !consent.overwriteChanged)
        return StateError::aboutFile(ErrorKind::ChangedSinceLoad, fileName);
    const bool isSavestate = looksLikeSavestate(head);
    if (!isSavestate && !consent.writeNonSavestate)
        return StateError::aboutFile(ErrorKind::NotSavestate, fileName);
    // FILE.bak keeps the last version this program did not write.
    const bool isOwnWrite = file.isOwnWrite() || (isLoadedVersion && loaded_.isOwnWrite());

    Bytes newHead = head;
    writeFieldTexts(texts, groups, newHead);  // checked above
    if (newHead == head) {
        readFieldTexts(head, texts);
        loaded_.remember(fileName, file.stamp(), head, isSavestate, isOwnWrite);
        return std::nullopt;
    }

    if (auto error = file.checkWritable())
        return error;
    FileStamp written;
    const auto error = file.replace(newHead, !isOwnWrite, fault_, &written);
    if (written != FileStamp{})  // the new content is in place, even if a later step failed
        loaded_.remember(fileName, written, newHead, isSavestate, true);
    if (error)
        return error;

    StateFile reread(fileName);
    std::optional<StateError> reloadError;
    if (failsAt(fault_, SaveStep::Reload))
        reloadError = StateError::aboutFile(ErrorKind::ReadBackFailed, fileName, std::make_error_code(std::errc::io_error));
    if (!reloadError)
        reloadError = openAndReadHead(reread, &head);
    if (reloadError) {
        reloadError->kind = ErrorKind::ReadBackFailed;
        return reloadError;
    }
    readFieldTexts(head, texts);
    // Another program may have written the file since the commit; then its
    // version is the one to back up before the next save.
    const bool isOwnVersion = reread.stamp() == written && head == newHead;
    const bool stillSavestate = looksLikeSavestate(head);
    loaded_.remember(fileName, reread.stamp(), std::move(head), stillSavestate, isOwnVersion);
    return std::nullopt;
}

}  // namespace savestate
