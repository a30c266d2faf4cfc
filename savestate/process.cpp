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

// A read-back that failed, told with the system's reason where the load
// gave none: a file gone is "no such file", one that became something else
// was written again by another program.
StateError readBackFailure(StateError error)
{
    if (error.kind == ErrorKind::NotFound)
        error.system = std::make_error_code(std::errc::no_such_file_or_directory);
    else if (error.kind == ErrorKind::ReadDenied)
        error.system = std::make_error_code(std::errc::permission_denied);
    else if (!error.system)
        return StateError::aboutFile(ErrorKind::ChangedAfterSave, error.fileName);
    error.kind = ErrorKind::ReadBackFailed;
    return error;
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

SaveResult Process::SaveState(const std::string &fileName, FieldTexts &texts, FillGroups groups, SaveConsent consent)
{
    SaveResult result;
    if (fileName.empty())
        return result;

    // Every box is checked before the file is touched.
    if ((result.refusal = checkFieldTexts(texts)))
        return result;

    StateFile file(fileName);
    Bytes head;
    if ((result.refusal = openAndReadHead(file, &head)))
        return result;
    // The version loaded, by its stamp and, where times are kept in whole
    // seconds, by its bytes too.
    const bool isLoadedVersion =
        loaded_.name() == fileName && file.stamp() == loaded_.version() && head == loaded_.head();
    if (!isLoadedVersion && !consent.overwriteChanged) {
        result.refusal = StateError::aboutFile(ErrorKind::ChangedSinceLoad, fileName);
        return result;
    }
    const bool isSavestate = looksLikeSavestate(head);
    if (!isSavestate && !consent.writeNonSavestate) {
        result.refusal = StateError::aboutFile(ErrorKind::NotSavestate, fileName);
        return result;
    }
    // FILE.bak keeps the last version this program did not write.
    const bool isOwnWrite = file.isOwnWrite() || (isLoadedVersion && loaded_.isOwnWrite());

    Bytes newHead = head;
    writeFieldTexts(texts, groups, newHead);  // checked above
    if (newHead == head) {
        readFieldTexts(head, texts);
        loaded_.remember(fileName, file.stamp(), head, isSavestate, isOwnWrite);
        return result;
    }

    Replaced replaced;
    if ((result.refusal = file.replace(newHead, !isOwnWrite, &replaced)))
        return result;
    result.written = true;
    result.warnings = std::move(replaced.warnings);
    readFieldTexts(newHead, texts);
    loaded_.remember(fileName, replaced.written, newHead, isSavestate, true);

    // Another program may have written the file since the commit: then its
    // version is the one to back up before the next save, and the user hears
    // of it.
    StateFile reread(fileName);
    if (auto error = openAndReadHead(reread, &head)) {
        result.warnings.push_back(readBackFailure(*error));
    } else if (reread.stamp() != replaced.written || head != newHead) {
        result.warnings.push_back(StateError::aboutFile(ErrorKind::ChangedAfterSave, fileName));
        const bool stillSavestate = looksLikeSavestate(head);
        loaded_.remember(fileName, reread.stamp(), std::move(head), stillSavestate, false);
    }
    return result;
}

}  // namespace savestate
