#pragma once

// A small harness for the plain test programs of the Windows build: a
// failed check prints what and where, a skipped one why; result() prints
// the count and gives the exit status.
#include <sstream>
#include <string>
#include <string_view>

namespace check {

void fail(std::string_view test, std::string_view what);
void pass();
void skip(std::string_view test, std::string_view reason);
int result(const char *suite);

// Under Wine, not on Windows itself.
bool underWine();

template<typename A, typename B>
void equal(std::string_view test, const A &actual, const B &expected, std::string_view what = {})
{
    if (actual == expected)
        return pass();
    std::ostringstream text;
    text << what << (what.empty() ? "" : ": ") << "got [" << actual << "], expected [" << expected << "]";
    fail(test, text.str());
}

inline void that(std::string_view test, bool condition, std::string_view what)
{
    condition ? pass() : fail(test, what);
}

}  // namespace check
