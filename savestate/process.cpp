#include "process.h"

#include "statefile.h"

#include <array>

namespace savestate {

namespace {

bool putNumber(QByteArray &state, std::int64_t offset, FieldKind kind, double number)
{
    const std::optional<Encoded> bytes = encodeNumber(kind, number);
    if (!bytes)
        return false;
    for (int i = 0; i < fieldWidth(kind); ++i)
        state[qsizetype(offset + i)] = char((*bytes)[size_t(i)]);
    return true;
}

// The box names of fields(), made once, so that loads and saves do not
// allocate them again.
const std::array<QString, fieldCount> &boxNames()
{
    static const std::array<QString, fieldCount> names = [] {
        std::array<QString, fieldCount> made;
        for (size_t i = 0; i < fieldCount; ++i)
            made[i] = QString::fromLatin1(fields()[i].box);
        return made;
    }();
    return names;
}

// Opens a savestate and reads its head.
std::optional<StateError> openAndReadHead(StateFile &file, QByteArray *head)
{
    if (auto error = file.open())
        return error;
    return file.readHead(head);
}

StateError outOfRange(const Field &field, const QString &text)
{
    const NumberRange range = numberRange(field.kind);
    const QString reason = QStringLiteral("%1 is not in %2–%3")
                               .arg(printable(text), groupedNumber(range.lowest), groupedNumber(range.highest));
    return StateError::aboutBox(QString::fromLatin1(field.box), reason);
}

}  // namespace

bool PutWord(QByteArray &state, std::int64_t offset, double number)
{
    return putNumber(state, offset, FieldKind::Word, number);
}

bool PutTriple(QByteArray &state, std::int64_t offset, double number)
{
    return putNumber(state, offset, FieldKind::Triple, number);
}

bool putField(QByteArray &state, const Field &field, double number)
{
    switch (field.kind) {
    case FieldKind::Byte: return putNumber(state, field.offset, FieldKind::Byte, number);
    case FieldKind::Word: return PutWord(state, field.offset, number);
    case FieldKind::Triple: return PutTriple(state, field.offset, number);
    }
    return false;
}

void putFill(QByteArray &state, const FillRange &range)
{
    const int width = fieldWidth(range.unit);
    for (int unit = 0; unit < range.count; ++unit) {
        const std::int64_t offset = range.firstOffset + std::int64_t{unit} * width;
        state[qsizetype(offset)] = char(range.value & 0xFF);
        if (width == 2)
            state[qsizetype(offset + 1)] = char(range.value >> 8);
    }
}

void readFieldTexts(const QByteArray &state, FieldTexts &texts)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(state.constData());
    for (size_t i = 0; i < fieldCount; ++i)
        texts.insert(boxNames()[i], fieldText(fields()[i].kind, bytes + fields()[i].offset));
}

std::optional<StateError> Process::LoadState(const QString &fileName, FieldTexts &texts)
{
    if (fileName.isEmpty())
        return std::nullopt;
    StateFile file(fileName);
    QByteArray head;
    if (auto error = openAndReadHead(file, &head))
        return error;
    readFieldTexts(head, texts);
    loaded_.remember(fileName, file.stamp(), looksLikeSavestate(head), false);
    return std::nullopt;
}

std::optional<StateError> Process::SaveState(const QString &fileName, FieldTexts &texts, FillGroups groups,
                                             SaveConsent consent)
{
    if (fileName.isEmpty())
        return std::nullopt;

    std::array<double, fieldCount> numbers{};
    for (size_t i = 0; i < fields().size(); ++i) {
        const Field &field = fields()[i];
        const QString text = texts.value(boxNames()[i]);
        numbers[i] = readBoxNumber(text);
        if (!encodeNumber(field.kind, numbers[i]))
            return outOfRange(field, text);
    }

    StateFile file(fileName);
    QByteArray head;
    if (auto error = file.open())
        return error;
    const bool isLoadedVersion = loaded_.name() == fileName && file.stamp() == loaded_.version();
    if (!isLoadedVersion && !consent.overwriteChanged)
        return StateError::aboutFile(fileName, QStringLiteral("changed on disk since it was loaded; nothing was written, "
                                                   "so load it again"));
    if (auto error = file.readHead(&head))
        return error;
    const bool isSavestate = looksLikeSavestate(head);
    if (!isSavestate && !consent.writeNonSavestate)
        return StateError::aboutFile(fileName, QStringLiteral("does not start like a Zsnes savestate, so nothing was written "
                                                   "into it"));

    QByteArray newHead = head;
    // Every number was checked above, so none of these can fail.
    for (size_t i = 0; i < fields().size(); ++i)
        putField(newHead, fields()[i], numbers[i]);
    for (const FillRange &range : fillRanges()) {
        if (groups.testFlag(range.group))
            putFill(newHead, range);
    }
    if (newHead == head) {
        readFieldTexts(head, texts);
        loaded_.remember(fileName, file.stamp(), isSavestate, isLoadedVersion && loaded_.backedUp());
        return std::nullopt;
    }

    if (auto error = file.checkWritable())
        return error;
    const bool keepBackup = !isLoadedVersion || !loaded_.backedUp();
    FileStamp written;
    const auto error = file.replace(newHead, keepBackup, fault_, &written);
    if (written != FileStamp{})  // the new content is in place, even if a later step failed
        loaded_.remember(fileName, written, isSavestate, true);
    if (error)
        return error;

    StateFile reread(fileName);
    std::optional<StateError> reloadError;
    if (failsAt(fault_, SaveStep::Reload))
        reloadError = StateError::aboutFile(fileName, QStringLiteral("could not be read"));
    if (!reloadError)
        reloadError = openAndReadHead(reread, &head);
    if (reloadError) {
        reloadError->reason = QStringLiteral("was saved, but reading it back failed: ") + reloadError->reason;
        return reloadError;
    }
    readFieldTexts(head, texts);
    // Another program may have written the file since the rename; then its
    // version is the one to back up before the next save.
    loaded_.remember(fileName, reread.stamp(), looksLikeSavestate(head), reread.stamp() == written);
    return std::nullopt;
}

}  // namespace savestate
