#include "process.h"

#include "edit.h"
#include "statefile.h"
#include "wholefile.h"

#include <algorithm>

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
    if (keepWhole_)
        keepVersionWhole();
    return std::nullopt;
}

void Process::keepVersionWhole()
{
    keepWhole_ = true;
    // A savestate is far smaller; a file beyond this is not held in memory,
    // so it cannot be written again once it vanished.
    constexpr std::int64_t keptWholeLimit = 16 * 1024 * 1024;
    if (!loaded_.isLoaded() || !loaded_.wholeVersion().empty() || loaded_.version().size > keptWholeLimit)
        return;
    Bytes whole;
    FileStamp read;
    if (!readWholeFile(loaded_.name(), &whole, &read) && read == loaded_.version())
        rememberWhole(std::move(whole), loaded_.head());
}

// Keeps whole as the version known, when it is: its size and its head.
void Process::rememberWhole(Bytes whole, const Bytes &head)
{
    const bool isVersion = std::int64_t(whole.size()) == loaded_.version().size && whole.size() >= head.size() &&
                           std::equal(head.begin(), head.end(), whole.begin());
    loaded_.keepWhole(isVersion ? std::move(whole) : Bytes());
}

SaveResult Process::writeAgain(FieldTexts &texts, FillGroups groups)
{
    SaveResult result;
    Bytes whole = loaded_.wholeVersion();
    if (whole.empty())
        return result;
    if ((result.refusal = checkFieldTexts(texts)))
        return result;
    const std::string fileName = loaded_.name();
    Bytes head = loaded_.head();
    writeFieldTexts(texts, groups, head);  // checked above
    std::copy(head.begin(), head.end(), whole.begin());
    if ((result.refusal = writeNewFile(fileName, whole)))
        return result;
    result.written = true;
    readFieldTexts(head, texts);
    const std::optional<FileStamp> made = stampOf(fileName);
    if (!made) {
        result.warnings.push_back(StateError::aboutFile(ErrorKind::ReadBackFailed, fileName));
        return result;
    }
    // FILE.bak, where there is one, is an older version: the next save keeps this one.
    const bool isSavestate = looksLikeSavestate(head);
    loaded_.remember(fileName, *made, head, isSavestate, false);
    rememberWhole(std::move(whole), head);
    return result;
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
    Bytes whole = isLoadedVersion ? loaded_.wholeVersion() : Bytes();
    if (newHead == head) {
        readFieldTexts(head, texts);
        loaded_.remember(fileName, file.stamp(), head, isSavestate, isOwnWrite);
        rememberWhole(std::move(whole), head);
        return result;
    }

    Replaced replaced;
    if ((result.refusal = file.replace(newHead, !isOwnWrite, &replaced)))
        return result;
    result.written = true;
    result.warnings = std::move(replaced.warnings);
    readFieldTexts(newHead, texts);
    loaded_.remember(fileName, replaced.written, newHead, isSavestate, true);
    if (!whole.empty()) {
        std::copy(newHead.begin(), newHead.end(), whole.begin());
        rememberWhole(std::move(whole), newHead);
    } else if (keepWhole_) {
        keepVersionWhole();
    }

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
