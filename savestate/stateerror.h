#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace savestate {

// What made a load or save fail, or what went wrong after a save had
// written the file (the kinds marked "warning": the file holds the boxes).
enum class ErrorKind {
    // About the file: its name is the subject.
    NotFound,            // backupName: where a save that was cut off left the file's last version
    ReadDenied,
    CannotOpen,          // system
    IsFolder,
    IsFifo,
    IsDevice,
    NotRegularFile,
    TooShort,            // size
    CannotRead,          // system
    NotWritable,         // system
    ReadOnlyFile,        // the file itself is marked read-only
    FileBusy,            // another program holds the file open and lets no one replace it
    ReservedName,        // a name the system keeps for a device (CON, NUL, COM1 ...)
    NameNotAllowed,      // a name the system cannot hold as it is (a trailing dot or blank)
    HasSecondName,       // a hard link names it too, and this system's save would split the two
    NotSaved,            // step, system (and backupName for FailedStep::MakeBackup)
    BackupNameTooLong,
    ChangedSinceLoad,
    ChangedWhileSaving,  // backupName: where the other program's version is kept, when not as the file itself
    BeingWritten,        // another program kept writing it: it never was still long enough to be saved
    BackupSetAside,      // backupName: ChangedWhileSaving, and the backup the save had set aside could not go back
    NotSavestate,
    NotInAFolder,        // a program's open stream (/dev/stdin), not a file's name in a folder
    OthersFileInStickyFolder,
    // Warnings: the save wrote the file.
    SavedWithoutBackup,  // system, backupName: the old version could not be kept
    FolderNotSynced,     // system
    MarkNotWritten,      // system: a later save will take this write for another program's
    ChangedAfterSave,    // another program wrote the file right after the save
    ReadBackFailed,      // system: what the file holds now could not be read
    OldVersionWrittenMeanwhile,  // backupName: where the other program's version is kept (none: it is lost)
    WrittenInPlaceMixed,  // system (none: another program wrote it too), backupName: the whole version before
    // About a box: its name is the subject.
    BoxOutOfRange,       // text, lowest, highest
};
// The step of a save that failed, for ErrorKind::NotSaved.
enum class FailedStep {
    FindRealPlace,
    OpenFolder,
    CreateNewFile,
    WriteNewContent,
    KeepAttributes,
    MakeBackup,
    PlaceBackup,
    Replace,
};

// Turns an English sentence of this module into the user's language. The
// sentence may hold %1, %2 ...; the translation keeps them.
using Translate = std::function<std::string(const char *english)>;

// A load's or save's failure and its facts. reason() and message() word it.
struct StateError {
    ErrorKind kind = ErrorKind::NotFound;
    std::string fileName;      // file errors: the name as given (bytes)
    std::string box;           // value errors: e.g. "txtLevel(1)"
    std::string text;          // value errors: the box's text
    std::int64_t lowest = 0;   // value errors: the numbers the box may hold
    std::int64_t highest = 0;
    std::int64_t size = 0;     // TooShort: the file's size
    std::error_code system;    // the system's failure behind it
    FailedStep step = FailedStep::Replace;
    std::string backupName;    // the backup's name, for FailedStep::MakeBackup
    // SavedWithoutBackup, and NotSaved at FailedStep::MakeBackup: a folder
    // has the backup's name, which is the cause whatever the system says.
    bool backupNameIsFolder = false;
    // SavedWithoutBackup: the hidden name the old version is kept under
    // instead, where the system keeps it.
    std::string keptAs;

    static StateError aboutFile(ErrorKind kind, std::string fileName, std::error_code system = {});
    static StateError notSaved(std::string fileName, FailedStep step, std::error_code system);
    static StateError boxOutOfRange(std::string box, std::string text, std::int64_t lowest, std::int64_t highest);

    bool isValueError() const { return kind == ErrorKind::BoxOutOfRange; }
    // Whether it tells of a save that wrote the file (a warning), not of one
    // that was refused.
    bool isAfterWrite() const;
    // What happened, without the subject: "256 is not between 0 and 255".
    std::string reason(const Translate &translate = {}) const;
    // One line: the file or box, then the reason.
    std::string message(const Translate &translate = {}) const;
};

// The system's reason for a failure, in the words a user acts on: "no
// space left on the disk", "permission denied".
std::string systemReason(std::error_code code, const Translate &translate = {});

// Numbers in messages are grouped the English way: 23,414.
std::string groupedNumber(std::int64_t number);

// Text as it can stand in a one-line message: control characters are
// written as escapes ("3\n00", "\x1b"), and so are bytes that are not UTF-8.
std::string printable(std::string_view text);

// Puts arguments into a sentence's %1, %2 ... in order.
std::string fillIn(std::string_view sentence, std::initializer_list<std::string_view> arguments);

}  // namespace savestate
