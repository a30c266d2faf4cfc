#include "process.h"

#include "statefile.h"

#include <array>

namespace savestate {

namespace {

bool putNumber(QByteArray &state, std::int64_t offset, FieldKind kind, double number)
{
    const std::optional<Encoded> bytes = EncodeNumber(kind, number);
    if (!bytes)
        return false;
    for (int i = 0; i < fieldWidth(kind); ++i)
        state[qsizetype(offset + i)] = char((*bytes)[size_t(i)]);
    return true;
}

StateError outOfRange(const Field &field, const QString &text)
{
    const NumberRange range = numberRange(field.kind);
    return StateError{{}, QString::fromLatin1(field.box), text,
                      QStringLiteral("%1 is not in %2–%3")
                          .arg(text, groupedNumber(range.lowest), groupedNumber(range.highest))};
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

bool PutField(QByteArray &state, const Field &field, double number)
{
    switch (field.kind) {
    case FieldKind::Byte: return putNumber(state, field.offset, FieldKind::Byte, number);
    case FieldKind::Word: return PutWord(state, field.offset, number);
    case FieldKind::Triple: return PutTriple(state, field.offset, number);
    }
    return false;
}

void PutFill(QByteArray &state, const FillRange &range)
{
    const int width = fieldWidth(range.unit);
    for (int unit = 0; unit < range.count; ++unit) {
        const std::int64_t offset = range.firstOffset + std::int64_t{unit} * width;
        state[qsizetype(offset)] = char(range.value & 0xFF);
        if (width == 2)
            state[qsizetype(offset + 1)] = char(range.value >> 8);
    }
}

FieldTexts FieldTextsOf(const QByteArray &state)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(state.constData());
    FieldTexts texts;
    for (const Field &field : fields())
        texts.insert(QString::fromLatin1(field.box), FieldText(field.kind, bytes + field.offset));
    return texts;
}

std::optional<StateError> Process::LoadState(const QString &fileName, FieldTexts &texts)
{
    if (fileName.isEmpty())
        return std::nullopt;
    FileStamp stamp;
    if (auto error = readStateFile(fileName, minimumStateSize, &buffer_, &stamp))
        return error;
    texts.insert(FieldTextsOf(buffer_));
    backedUpFileName_.clear();
    knownFileName_ = fileName;
    knownStamp_ = stamp;
    return std::nullopt;
}

bool Process::ChangedOnDisk(const QString &fileName) const
{
    if (fileName.isEmpty() || fileName != knownFileName_)
        return false;
    const std::optional<FileStamp> now = stampOf(fileName);
    return now && *now != knownStamp_;
}

std::optional<StateError> Process::SaveState(const QString &fileName, FieldTexts &texts, FillGroups groups)
{
    if (fileName.isEmpty())
        return std::nullopt;

    std::array<double, fieldCount> numbers{};
    for (size_t i = 0; i < fields().size(); ++i) {
        const Field &field = fields()[i];
        const QString text = texts.value(QString::fromLatin1(field.box));
        numbers[i] = ReadBoxNumber(text);
        if (!EncodeNumber(field.kind, numbers[i]))
            return outOfRange(field, text);
    }

    if (auto error = readStateFile(fileName, -1, &buffer_))
        return error;
    if (auto error = checkWritable(fileName))
        return error;
    if (backedUpFileName_ != fileName) {
        if (auto error = writeCopy(fileName + QStringLiteral(".bak"), buffer_, fileName, fault_))
            return error;
        backedUpFileName_ = fileName;
    }

    // Every number was checked above, so none of these can fail.
    for (size_t i = 0; i < fields().size(); ++i)
        PutField(buffer_, fields()[i], numbers[i]);
    for (const FillRange &range : fillRanges()) {
        if (groups.testFlag(range.group))
            PutFill(buffer_, range);
    }
    if (auto error = replaceFileContent(fileName, buffer_, fault_))
        return error;

    FileStamp stamp;
    std::optional<StateError> reloadError;
    if (failsAt(fault_, SaveStep::Reload))
        reloadError = StateError{fileName, {}, {}, QStringLiteral("could not be read")};
    else
        reloadError = readStateFile(fileName, minimumStateSize, &buffer_, &stamp);
    if (reloadError) {
        reloadError->reason = QStringLiteral("was saved, but reading it back failed: ") + reloadError->reason;
        return reloadError;
    }
    texts.insert(FieldTextsOf(buffer_));
    knownFileName_ = fileName;
    knownStamp_ = stamp;
    return std::nullopt;
}

}  // namespace savestate
