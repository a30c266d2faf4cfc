#pragma once

// How a fuzz target reports a broken property: it says which and why on
// standard error, runs the target's clean-up, then aborts so that libFuzzer
// saves the input.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline std::function<void()> &propertyCleanup()
{
    static std::function<void()> cleanup;
    return cleanup;
}

[[noreturn]] inline void propertyFailed(const std::string &what)
{
    std::fprintf(stderr, "PROPERTY FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    if (propertyCleanup())
        propertyCleanup()();
    std::abort();
}

inline void check(bool holds, const std::string &what)
{
    if (!holds)
        propertyFailed(what);
}
