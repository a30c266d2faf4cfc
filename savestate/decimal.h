#pragma once

// Decimal numbers as text with "." as the decimal point, whatever locale
// the process runs in: a German user's locale must not turn "12.75" into 12.
#include <string>

namespace savestate {

// The value of a decimal number as readBoxNumber has shaped it: an optional
// sign, digits with an optional "." fraction, an optional "e" exponent with
// its sign. A number too large for a double is an infinity, one too small a
// zero, both with the number's sign.
double decimalValue(const std::string &number);

// Up to 16 significant digits, as printf's "%.16g" writes them in the "C"
// locale ("2.5", "1e+20", "inf").
std::string decimalText(double number);

}  // namespace savestate
