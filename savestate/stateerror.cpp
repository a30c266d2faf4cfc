#include "stateerror.h"

#include <QDir>
#include <QLocale>

namespace savestate {

QString StateError::message() const
{
    const QString subject = isValueError() ? box : QDir::toNativeSeparators(fileName);
    return subject + QStringLiteral(": ") + reason;
}

QString groupedNumber(qint64 number)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(number);
}

}  // namespace savestate
