#pragma once

#include <QByteArray>
#include <QString>

// A small savestate whose every byte is known: the emulator's header, then
// byte i holds (i * 7 + 3) mod 256.
QByteArray fixtureState(qsizetype size = 23414 + 100);

QByteArray readAll(const QString &fileName);
void writeAll(const QString &fileName, const QByteArray &content);

// Leaves a test's folder empty and writable for the next test.
void emptyFolder(const QString &folder);

// Files a savestate's name can lead to that are not savestates. Adds rows
// with the columns "kind" and "reason" (how the refusal starts). Every kind
// but "no header" is refused by a load; "no header" loads, and a save refuses
// to write into it unless asked to.
void addOddFileRows();
void makeOddFile(const QString &kind, const QString &fileName);
