#include "stateerror.h"

#include <QDir>
#include <QLocale>

namespace savestate {

QString StateError::message() const
{
    const QString subject = isValueError() ? box : QDir::toNativeSeparators(fileName);
    return printable(subject) + QStringLiteral(": ") + reason;
}

QString groupedNumber(qint64 number)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(number);
}

QString printable(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\n': shown += QLatin1String("\\n"); break;
        case u'\r': shown += QLatin1String("\\r"); break;
        case u'\t': shown += QLatin1String("\\t"); break;
        default:
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
    }
    return shown;
}

}  // namespace savestate
