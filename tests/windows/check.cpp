/*
 * Tallies outcomes in counters the whole program shares, which the closing call turns into its
 * exit status.
 */
#include "check.h"

#include <cstdio>
#include <windows.h>

namespace check {

namespace {
int passed = 0, failed = 0, skipped = 0;
}

void fail(std::string_view test, std::string_view what)
{
    ++failed;
    // A string_view need not end in a null, so its length is passed too.
    std::printf("FAIL %.*s: %.*s\n", int(test.size()), test.data(), int(what.size()), what.data());
}

void pass() { ++passed; }

void skip(std::string_view test, std::string_view reason)
{
    ++skipped;
    std::printf("SKIP %.*s: %.*s\n", int(test.size()), test.data(), int(reason.size()), reason.data());
}

int result(const char *suite)
{
    std::printf("%s: %d checks passed, %d failed, %d skipped\n", suite, passed, failed, skipped);
    std::fflush(stdout);
    // Skips alone still give 0.
    return failed == 0 ? 0 : 1;
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this name; Windows' own does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace check
