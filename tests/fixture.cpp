/*
 * Makes the files and folders the tests work on, and answers what the file system under them can
 * do. Helpers that cannot read or make a file end the whole program with qFatal, so a broken
 * set-up is not mistaken for a failed test. The rows of addOddFileRows and the branches of
 * makeOddFile are tied by the kind's text and must change together.
 */
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>

// The header takes the place of as many bytes as it covers, so the length stays as asked: size 1
// gives just "Z". At the default size byte 28 is the first after the header and holds 28 * 7 + 3 =
// 199.
QByteArray fixtureState(qsizetype size)
{
    QByteArray state(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        state[i] = char((i * 7 + 3) & 0xFF);
    const QByteArray header("ZSNES Save State File V143\x1A\x8F");
    state.replace(0, std::min(header.size(), size), header.left(size));
    return state;
}

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(fileName));
    return file.readAll();
}

void writeAll(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(fileName));
}

void emptyFolder(const QString &folder)
{
    // By the system's bytes: QDir cannot name a file whose name is not UTF-8.
    const std::filesystem::path path = QFile::encodeName(folder).toStdString();
    std::error_code ignored;
    // A test may have taken away write permission, without which the entries could not be removed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
    // remove_all deletes the folder itself too, so it has to be made again.
    std::filesystem::create_directories(path, ignored);
}

QStringList filesIn(const QString &folder)
{
    // QDir::System brings in FIFOs, devices and broken links, which would otherwise be left out.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// False also when either folder cannot be examined.
bool onDifferentFileSystems(const QString &folder, const QString &other)
{
    struct stat first {}, second {};
    return ::stat(QFile::encodeName(folder).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(other).constData(), &second) == 0 && first.st_dev != second.st_dev;
}

// Tries it with a real attribute, as support depends on the mount. A file already named .probe in
// the folder would be overwritten and removed.
bool keepsMarks(const QString &folder)
{
    const QString probe = folder + QStringLiteral("/.probe");
    writeAll(probe, "x");
    const bool kept = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return kept;
}

void addOddFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << "does not exist";
    QTest::newRow("short") << "short" << "holds 20,000 bytes; a savestate holds at least 23,414 bytes";
    QTest::newRow("one byte") << "one byte" << "holds 1 byte; a savestate holds at least 23,414 bytes";
    QTest::newRow("one byte short") << "one short" << "holds 23,413 bytes; a savestate holds at least 23,414 bytes";
    QTest::newRow("folder") << "folder" << "is a folder";
    QTest::newRow("fifo") << "fifo" << "is a FIFO";
    QTest::newRow("device") << "device" << "is a device";
    QTest::newRow("no header") << "no header" << "does not start like a Zsnes savestate";
}

// The name must still be free, or mkdir, mkfifo and link fail. "missing" has no branch and makes
// nothing, and so would a misspelt kind.
void makeOddFile(const QString &kind, const QString &fileName)
{
    bool made = true;
    if (kind == QLatin1String("short"))
        writeAll(fileName, fixtureState(20'000));
    else if (kind == QLatin1String("one byte"))
        writeAll(fileName, fixtureState(1));
    else if (kind == QLatin1String("one short"))
        writeAll(fileName, fixtureState(23'413));
    else if (kind == QLatin1String("folder"))
        made = QDir().mkdir(fileName);
    else if (kind == QLatin1String("fifo"))
        made = ::mkfifo(QFile::encodeName(fileName).constData(), 0600) == 0;
    else if (kind == QLatin1String("device"))
        made = QFile::link(QStringLiteral("/dev/null"), fileName);
    else if (kind == QLatin1String("no header"))
        writeAll(fileName, QByteArray("#!/bin/zsh\n") + QByteArray(30'000, ' '));
    if (!made)
        qFatal("cannot make the odd file %s", qPrintable(kind));
}
