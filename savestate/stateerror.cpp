/*
 * Turns the facts of a failed load or save into one line of text for the user. A StateError's kind
 * picks an English sentence in plainReason, which is translated first and only then has its %1, %2
 * places filled, so a translation may put them in another order. File names and typed text pass
 * through printable on the way in, numbers through groupedNumber and error codes through
 * systemReason. message() puts the subject in front of that reason. No state is kept between
 * calls.
 */
#include "stateerror.h"

#include "fieldmap.h"

#include <cstdio>
#include <cstring>

namespace savestate {

namespace {

// An empty Translate, which is the default argument in the header, tests false here and leaves the
// English text; calling it would throw std::bad_function_call.
std::string translated(const Translate &translate, const char *english)
{
    return translate ? translate(english) : std::string(english);
}

// The clause that becomes %1 of the NotSaved sentence, so it has neither a capital nor a full
// stop. Without a default label a compiler can warn when a new FailedStep has no case here.
std::string failedStepText(const StateError &error, const Translate &translate)
{
    switch (error.step) {
    case FailedStep::FindRealPlace: return translated(translate, "its real place cannot be found");
    case FailedStep::CreateNewFile: return translated(translate, "a new file cannot be created in its folder");
    case FailedStep::OpenFolder: return translated(translate, "its folder cannot be opened");
    case FailedStep::WriteNewContent: return translated(translate, "writing the new content failed");
    case FailedStep::KeepAttributes:
        return translated(translate, "the new file cannot keep its access list and extended attributes");
    case FailedStep::MakeBackup:
        // This clause has a %1 of its own, filled before the clause goes into the outer sentence.
        // fillIn doesn't look at inserted text again, so a backup name that contains "%2" stays as
        // it is.
        return fillIn(translated(translate, "the backup %1 cannot be made"), {printable(error.backupName)});
    case FailedStep::PlaceBackup: return translated(translate, "the backup cannot be put in place");
    case FailedStep::Replace: return translated(translate, "it cannot be replaced");
    }
    return {};
}

// One case for each ErrorKind, worded to follow the subject and a colon. Several kinds have two
// sentences, chosen by whether an optional fact such as backupName is set, so code that builds an
// error must leave a fact empty when it doesn't apply.
std::string plainReason(const StateError &error, const Translate &translate)
{
    auto say = [&](const char *english) { return translated(translate, english); };
    const auto system = [&] {
        // The folder in the way wins over any code in error.system, because it names what the user
        // can change.
        return error.backupNameIsFolder ? say("a folder of that name is in the way")
                                        : systemReason(error.system, translate);
    };
    switch (error.kind) {
    case ErrorKind::NotFound:
        // A name here means that the last version still exists under it, so the user is told to
        // rename that file instead of choosing another one.
        if (!error.backupName.empty())
            return fillIn(say("does not exist: a save of it was cut off, and its last version is kept beside it as "
                              "%1; rename that file to this name"),
                          {printable(error.backupName)});
        return say("does not exist; choose an existing savestate");
    case ErrorKind::ReadDenied: return say("cannot be read: permission denied");
    case ErrorKind::CannotOpen: return fillIn(say("cannot be opened: %1"), {system()});
    case ErrorKind::IsFolder: return say("is a folder, not a savestate file");
    case ErrorKind::IsFifo: return say("is a FIFO, not a savestate file");
    case ErrorKind::IsDevice: return say("is a device, not a savestate file");
    case ErrorKind::NotRegularFile: return say("is not a regular file, so it cannot be a savestate");
    case ErrorKind::TooShort:
        // Both arguments are passed for either sentence. The singular one has no %1, and fillIn
        // ignores an argument that no place asks for, so %2 is the minimum size in both.
        return fillIn(error.size == 1 ? say("holds 1 byte; a savestate holds at least %2 bytes")
                                      : say("holds %1 bytes; a savestate holds at least %2 bytes"),
                      {groupedNumber(error.size), groupedNumber(minimumStateSize)});
    case ErrorKind::CannotRead: return fillIn(say("cannot be read: %1"), {system()});
    case ErrorKind::NotWritable: return fillIn(say("cannot be saved: %1; check its permissions"), {system()});
    case ErrorKind::NotSaved:
        // %1 is the step and %2 the system's reason. With FailedStep::Replace and a permission
        // error this reads "cannot be saved: it cannot be replaced: permission denied; the file
        // was left as it was".
        return fillIn(say("cannot be saved: %1: %2; the file was left as it was"),
                      {failedStepText(error, translate), system()});
    case ErrorKind::BackupNameTooLong:
        return say("cannot be saved: name too long for a backup beside it; the file was left as it was");
    case ErrorKind::ChangedSinceLoad:
        return say("changed on disk since it was loaded, so nothing was written");
    case ErrorKind::ChangedWhileSaving:
        // With no name, the other program's version is the file itself and there is nothing to
        // point to.
        if (!error.backupName.empty())
            return fillIn(say("changed on disk while it was being saved; nothing was written, and a version the "
                              "other program wrote meanwhile is kept as %1; save again"),
                          {printable(error.backupName)});
        return say("changed on disk while it was being saved; nothing was written, so save again");
    case ErrorKind::BackupSetAside:
        return fillIn(say("changed on disk while it was being saved; nothing was written, but its backup from before "
                          "the save could not take its name back and is kept as %1; save again"),
                      {printable(error.backupName)});
    case ErrorKind::BeingWritten:
        return say("is being written by another program, so nothing was written; let that program finish and save "
                   "again");
    case ErrorKind::ReadOnlyFile: return say("is marked read-only, so it cannot be saved; clear that mark first");
    case ErrorKind::FileBusy:
        return say("is held open by another program (the emulator or a virus scanner), so it cannot be saved; "
                   "close that program and save again");
    case ErrorKind::ReservedName: return say("is a name the system keeps for a device, not a savestate file");
    case ErrorKind::NameNotAllowed:
        return say("ends in a dot or a blank, which the system cannot keep in a file name; rename it first");
    case ErrorKind::HasSecondName:
        return say("has a second name (a hard link), which a save here would split into two files, so nothing was "
                   "written; save a copy of it instead");
    case ErrorKind::NotSavestate: return say("does not start like a Zsnes savestate, so nothing was written into it");
    case ErrorKind::FolderNotSynced: return fillIn(say("was saved, but its folder could not be synced to disk: %1"), {system()});
    case ErrorKind::MarkNotWritten:
        return fillIn(say("was saved, but the note that this program wrote it could not be stored (%1), so the "
                          "next save keeps this version as the backup"),
                      {system()});
    case ErrorKind::ChangedAfterSave:
        return say("was saved, but another program wrote it again right after, so the file now holds that "
                   "program's version");
    case ErrorKind::ReadBackFailed:
        return fillIn(say("was saved, but reading it back failed: %1; the boxes show what was written"), {system()});
    case ErrorKind::OldVersionWrittenMeanwhile:
        if (error.backupName.empty())
            return say("was saved, but another program was writing the version before it meanwhile, and that "
                       "program's version could not be kept");
        return fillIn(say("was saved, but another program was writing the version before it meanwhile; that "
                          "program's version is kept as %1"),
                      {printable(error.backupName)});
    case ErrorKind::WrittenInPlaceMixed: {
        // A set error code means the write in place itself failed; a zero code means another
        // program wrote at the same moment. The cause is translated on its own and then inserted
        // as %1 of either sentence below.
        const std::string cause =
            error.system ? fillIn(say("it could not be finished (%1)"), {system()})
                         : say("another program wrote it at the same moment");
        if (error.backupName.empty())
            return fillIn(say("was written in place, but %1, so it may hold a mix of the old and the new content; "
                              "save again"),
                          {cause});
        return fillIn(say("was written in place, but %1, so it may hold a mix of the old and the new content; %2 "
                          "holds the whole version before"),
                      {cause, printable(error.backupName)});
    }
    case ErrorKind::NotInAFolder:
        return say("is a program's open stream, not a file in a folder, so it cannot be saved; name the savestate "
                   "file itself");
    case ErrorKind::OthersFileInStickyFolder:
        return say("cannot be saved: it belongs to another user, and its folder lets only a file's owner replace "
                   "it; the file was left as it was");
    case ErrorKind::SavedWithoutBackup:
        // %1 is the backup name that was wanted and %3 the name the old version really has now.
        // Without keptAs the sentence must not promise that a copy exists.
        if (!error.keptAs.empty())
            return fillIn(say("was saved, but the old version could not be kept as %1 (%2), so it is kept beside it "
                              "as %3"),
                          {printable(error.backupName), system(), printable(error.keptAs)});
        return fillIn(say("was saved, but the old version could not be kept as %1: %2"),
                      {printable(error.backupName), system()});
    case ErrorKind::BoxOutOfRange:
        // The box's text is shown as typed and only the limits are grouped: "70000" against 0 and
        // 65535 gives "70000 is not between 0 and 65,535".
        return fillIn(say("%1 is not between %2 and %3"),
                      {printable(error.text), groupedNumber(error.lowest), groupedNumber(error.highest)});
    }
    // Reached only by a value that is no enumerator, since each ErrorKind returns above.
    return {};
}

// At least two hex digits, more where the value needs them: 0x1b gives \x1b, 0x2028 gives \x2028.
// A 32-bit value takes at most eight digits, so the text fits the buffer.
void appendEscape(std::string &shown, unsigned value)
{
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\x%02x", value);
    shown += escape;
}

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when
// the bytes there are not UTF-8.
std::size_t decodeUtf8(std::string_view text, std::size_t i, unsigned *codePoint)
{
    // Plain char may be signed, and a byte such as 0xC3 would then widen to a huge unsigned value
    // and fail the mask tests.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    std::size_t length = 0;
    // The smallest code point that needs a sequence of this length; a smaller result means an
    // overlong form.
    unsigned value = 0, least = 0;
    if (lead < 0x80)
        return *codePoint = lead, 1;
    // The high bits of the lead byte give the length, its low bits the top of the code point. A
    // continuation byte (10xxxxxx) in this place matches no pattern and yields 0.
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the text; tested before the loop, which would otherwise
    // read past the end.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is
        // 0xE9.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms (C0 8A would give 0x0A, below 0x80), values beyond Unicode's last
    // code point, and surrogates, which UTF-8 doesn't allow.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

}  // namespace

// Sets only what file errors share. Facts such as size or backupName keep their defaults until the
// caller adds them.
StateError StateError::aboutFile(ErrorKind kind, std::string fileName, std::error_code system)
{
    StateError error;
    error.kind = kind;
    error.fileName = std::move(fileName);
    error.system = system;
    return error;
}

StateError StateError::notSaved(std::string fileName, FailedStep step, std::error_code system)
{
    StateError error = aboutFile(ErrorKind::NotSaved, std::move(fileName), system);
    error.step = step;
    return error;
}

// Leaves fileName empty: for this kind message() takes the box as its subject.
StateError StateError::boxOutOfRange(std::string box, std::string text, std::int64_t lowest, std::int64_t highest)
{
    StateError error;
    error.kind = ErrorKind::BoxOutOfRange;
    error.box = std::move(box);
    error.text = std::move(text);
    error.lowest = lowest;
    error.highest = highest;
    return error;
}

std::string StateError::reason(const Translate &translate) const { return plainReason(*this, translate); }

// A new warning kind must be added to this list, or the default reports a save that wrote the file
// as one that was refused.
bool StateError::isAfterWrite() const
{
    switch (kind) {
    case ErrorKind::SavedWithoutBackup:
    case ErrorKind::FolderNotSynced:
    case ErrorKind::MarkNotWritten:
    case ErrorKind::ChangedAfterSave:
    case ErrorKind::ReadBackFailed:
    case ErrorKind::OldVersionWrittenMeanwhile:
    case ErrorKind::WrittenInPlaceMixed: return true;
    default: return false;
    }
}

std::string StateError::message(const Translate &translate) const
{
    // A file name may hold a line break or bytes that are not UTF-8; printable keeps the message
    // on one line.
    return printable(isValueError() ? box : fileName) + ": " + reason(translate);
}

// Compares with std::errc conditions instead of raw numbers, so codes of any category that maps to
// them match. Other codes fall through to the system's own text, which isn't passed to translate.
std::string systemReason(std::error_code code, const Translate &translate)
{
    if (code == std::errc::no_space_on_device)
        return translated(translate, "no space left on the disk");
    if (code == std::errc::read_only_file_system)
        return translated(translate, "read-only file system");
    // Two different codes for the user's one problem, so they share the words.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return translated(translate, "permission denied");
    if (code == std::errc::io_error)
        return translated(translate, "input/output error");
    if (code == std::errc::filename_too_long)
        return translated(translate, "name too long");
    // The text lands in the middle of a sentence, so its closing full stop and its capital are
    // taken off: "Is a directory" becomes "is a directory".
    std::string text = code.message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
        text.pop_back();  // Windows ends its messages in ".\r\n"
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

std::string groupedNumber(std::int64_t number)
{
    // Negating the lowest int64 value would overflow. Adding 1 first keeps the negation in range,
    // and the 1 is given back in unsigned arithmetic: -5 becomes 4, then 5. The sign stays out of
    // digits, so it doesn't count in the grouping.
    const std::string digits = std::to_string(number < 0 ? -(number + 1) + 1ull : std::uint64_t(number));
    std::string grouped = number < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 1234567 at i = 1 (six
        // left) and i = 4 (three left), giving 1,234,567. The test i > 0 prevents a leading comma
        // in 414.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Walks the text by whole code points, so a multi-byte character is either copied complete or
// escaped as one.
std::string printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned codePoint = 0;
        const std::size_t length = decodeUtf8(text, i, &codePoint);
        // Only one byte is skipped, so that a good character right after a bad byte survives: C3
        // 41 is shown as \xc3A.
        if (length == 0) {
            appendEscape(shown, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        switch (codePoint) {
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        case '\t': shown += "\\t"; break;
        default:
            // Besides the ASCII controls this covers DEL, the controls from 0x80 to 0x9F, and the
            // Unicode line and paragraph separators, which can also break a line.
            if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0) || codePoint == 0x2028 ||
                codePoint == 0x2029)
                appendEscape(shown, codePoint);
            else
                shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}

// One pass from left to right that never rescans what it inserted, so an argument containing "%1"
// does no harm. The arguments are views; the result owns its text, so they need to live only for
// the call.
std::string fillIn(std::string_view sentence, std::initializer_list<std::string_view> arguments)
{
    std::string filled;
    filled.reserve(sentence.size() + 32);
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        // A '%' at the very end gets '\0' as its next character and is copied like any other.
        const char next = i + 1 < sentence.size() ? sentence[i + 1] : '\0';
        // A place is one digit from 1 to 9, so "%12" is %1 followed by a 2. A place with no
        // argument stays in the text as written.
        if (sentence[i] == '%' && next >= '1' && next <= '9' && std::size_t(next - '1') < arguments.size()) {
            filled += *(arguments.begin() + (next - '1'));
            ++i;
        } else {
            filled += sentence[i];
        }
    }
    return filled;
}

}  // namespace savestate
