#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A small savestate whose every byte is known: the emulator's header, then
// byte i holds (i * 7 + 3) mod 256.
QByteArray fixtureState(qsizetype size = 23414 + 100);

QByteArray readAll(const QString &fileName);
void writeAll(const QString &fileName, const QByteArray &content);

// Leaves a test's folder empty and writable for the next test.
void emptyFolder(const QString &folder);

// Every name in a folder, hidden ones too, sorted.
QStringList filesIn(const QString &folder);

// Whether two folders lie on different file systems.
bool onDifferentFileSystems(const QString &folder, const QString &other);

// Whether a folder's file system keeps extended attributes, in which a save
// marks what it wrote so that later runs know their own write.
bool keepsMarks(const QString &folder);

// Files a savestate's name can lead to that are not savestates. Adds rows
// with the columns "kind" and "reason" (how the refusal starts). Every kind
// but "no header" is refused by a load; "no header" loads, and a save refuses
// to write into it unless asked to.
void addOddFileRows();
void makeOddFile(const QString &kind, const QString &fileName);

// The core speaks std::string (UTF-8, or a file name's bytes) and byte
// vectors; these turn the tests' Qt values into them and back.
#include "savestate/fieldmap.h"

#include <QFile>

#include <span>
#include <string>

inline std::string bytesOf(const QString &fileName) { return QFile::encodeName(fileName).toStdString(); }
inline QString qs(const std::string &text) { return QString::fromStdString(text); }
inline QByteArray qbytes(const savestate::Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}
inline std::span<const std::uint8_t> spanOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}
