#pragma once

#include <QString>

namespace savestate {

// What made a load or save fail. A file error names the file; a value error
// names the box, and its reason the text it held and the numbers it may hold.
struct StateError {
    QString fileName;  // set for file errors
    QString box;       // set for value errors, e.g. "txtLevel(1)"
    QString reason;    // e.g. "256 is not in 0–255" or "does not exist"

    static StateError aboutFile(const QString &fileName, const QString &reason) { return {fileName, {}, reason}; }
    static StateError aboutBox(const QString &box, const QString &reason) { return {{}, box, reason}; }

    bool isValueError() const { return !box.isEmpty(); }
    // One line: the file or box, then the reason.
    QString message() const;
};

// Numbers in messages are grouped the English way: 23,414.
QString groupedNumber(qint64 number);

// Text as it can stand in a one-line message: control characters are
// written as escapes ("3\n00", "\x1b").
QString printable(const QString &text);

}  // namespace savestate
