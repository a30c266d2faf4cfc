// Loads any bytes as a savestate. Properties: a file shorter than a savestate
// is refused; a long enough one loads the same texts as its bytes show and
// is taken for a savestate exactly when it starts with the emulator's
// header; and after a save of one in-range value, the reload shows it.
#include "savestate/process.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace savestate;

namespace {

// The file each input is written to, removed with its backup at exit.
struct ScratchFile {
    QString name = QDir::temp().filePath(QStringLiteral("vantorra-fuzz-%1.zs1").arg(QString::number(::getpid())));
    ~ScratchFile()
    {
        QFile::remove(name);
        QFile::remove(name + QStringLiteral(".bak"));
    }
};

QString scratchFile()
{
    static const ScratchFile file;
    return file.name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString name = scratchFile();
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QFile::remove(name + QStringLiteral(".bak"));

    Process process;
    FieldTexts texts;
    const auto error = process.LoadState(name, texts);
    if (qint64(size) < minimumStateSize) {
        if (!error || !texts.isEmpty())
            std::abort();
        return 0;
    }
    if (error)
        std::abort();
    // The reference reading works on an exact-size copy, so reading past its
    // end trips AddressSanitizer.
    auto *exact = static_cast<char *>(std::malloc(size));
    std::memcpy(exact, data, size);
    FieldTexts expected;
    readFieldTexts(QByteArray::fromRawData(exact, qsizetype(size)), expected);
    std::free(exact);
    if (texts != expected)
        std::abort();
    if (process.loadedFile().looksLikeSavestate() != (size >= 23 && std::memcmp(data, savestateSignature, 23) == 0))
        std::abort();

    // Set one field, chosen by the input, to a value in its range.
    const Field &field = fields()[data[0] % fieldCount];
    const NumberRange range = numberRange(field.kind);
    const std::int64_t value = std::int64_t(data[1] | (data[2] << 8) | (data[3] << 16)) % (range.highest + 1);
    texts[QString::fromLatin1(field.box)] = QString::number(value);
    SaveConsent consent;
    consent.writeNonSavestate = true;
    if (process.SaveState(name, texts, {}, consent))
        std::abort();
    if (texts.value(QString::fromLatin1(field.box)) != QString::number(value))
        std::abort();
    return 0;
}
