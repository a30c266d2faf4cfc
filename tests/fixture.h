#pragma once

#include <QByteArray>
#include <QString>

// A small savestate whose every byte is known: byte i holds (i * 7 + 3) mod 256.
QByteArray fixtureState(qsizetype size = 23414 + 100);

QByteArray readAll(const QString &fileName);
void writeAll(const QString &fileName, const QByteArray &content);
