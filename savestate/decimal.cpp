#include "decimal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

// The standard library's conversions take no locale. Where a library lacks
// them for floating point (libc++ before LLVM 20, which em++ brings), the C
// library's are used: the browser's has "C" as its only locale.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define VANTORRA_CHARCONV_FLOAT 1
#elif !defined(__EMSCRIPTEN__)
#error "Decimal conversions need std::from_chars and std::to_chars for double"
#endif

namespace savestate {

namespace {

#ifdef VANTORRA_CHARCONV_FLOAT
// For a number out of the range of a double: whether it is too large (not
// too small), from where its first significant digit stands.
bool isTooLarge(std::string_view digits)
{
    long exponent = 0;
    const auto e = digits.find('e');
    if (e != std::string_view::npos) {
        // A long run of exponent digits only needs to keep its sign.
        const std::string_view written = digits.substr(e + 1);
        const bool negative = !written.empty() && written[0] == '-';
        for (char c : written) {
            if (c >= '0' && c <= '9' && exponent < 100000)
                exponent = exponent * 10 + (c - '0');
        }
        exponent = negative ? -exponent : exponent;
        digits = digits.substr(0, e);
    }
    long position = 0;  // of the first significant digit, from the point: 1 for "5", -1 for ".05"
    bool beforePoint = true, found = false;
    for (char c : digits) {
        if (c == '.') {
            beforePoint = false;
        } else if (c >= '0' && c <= '9') {
            if (!found && c != '0') {
                found = true;
                if (!beforePoint)
                    break;
            }
            if (found && beforePoint)
                ++position;
            else if (!found && !beforePoint)
                --position;
        }
    }
    return position + exponent > 0;
}
#endif

}  // namespace

double decimalValue(const std::string &number)
{
    std::string_view text(number);
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
#ifdef VANTORRA_CHARCONV_FLOAT
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = isTooLarge(text) ? std::numeric_limits<double>::infinity() : 0.0;
#else
    const double value = std::strtod(std::string(text).c_str(), nullptr);
#endif
    return negative ? -value : value;
}

std::string decimalText(double number)
{
    char text[40];
#ifdef VANTORRA_CHARCONV_FLOAT
    const auto result = std::to_chars(text, text + sizeof text, number, std::chars_format::general, 16);
    return std::string(text, result.ptr);
#else
    std::snprintf(text, sizeof text, "%.16g", number);
    return text;
#endif
}

}  // namespace savestate
