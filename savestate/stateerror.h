#pragma once

#include <QString>

namespace savestate {

// What made a load or save fail. A file error names the file; a value error
// names the box, the text it held and the numbers it may hold.
struct StateError {
    QString fileName;  // set for file errors
    QString box;       // set for value errors, e.g. "txtLevel(1)"
    QString text;      // the box's text, for value errors
    QString reason;    // e.g. "256 is not in 0–255" or "does not exist"

    bool isValueError() const { return !box.isEmpty(); }
    QString message() const;
};

// Numbers in messages are grouped the English way: 23,414.
QString groupedNumber(qint64 number);

}  // namespace savestate
