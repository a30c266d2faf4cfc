#include "fixture.h"

#include <QFile>
#include <QTest>

QByteArray fixtureState(qsizetype size)
{
    QByteArray state(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        state[i] = char((i * 7 + 3) & 0xFF);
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
