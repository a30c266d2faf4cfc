// Times two builds of vantorra-cli.exe saving the same edit, as whole
// processes: A then B, the next round B then A, each on a copy of FILE of
// its own whose last-write time is set an hour back first (so that no save
// waits for a file changed just now). Prints each side's median with
// min-max and the ratio A/B of each round as median with min-max.
//
// Usage: set_rounds ROUNDS CLI_A CLI_B FILE
#include "rounds.h"

namespace {

using rounds::report;

void ageFile(const std::wstring &file)
{
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    time.QuadPart -= 36'000'000'000ULL;  // an hour, in 100 ns steps
    const FILETIME hourAgo{time.LowPart, time.HighPart};
    if (handle == INVALID_HANDLE_VALUE || !SetFileTime(handle, nullptr, nullptr, &hourAgo)) {
        std::fwprintf(stderr, L"set_rounds: cannot set the time of %ls\n", file.c_str());
        std::exit(1);
    }
    CloseHandle(handle);
}

double timedSet(const std::wstring &program, const std::wstring &file, int gold)
{
    ageFile(file);
    return rounds::timedRun(L"\"" + program + L"\" set \"" + file + L"\" txtGold=" + std::to_wstring(gold));
}

}  // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 5)
        return 2;
    const int rounds = _wtoi(argv[1]);
    const std::wstring a = argv[2], b = argv[3], file = argv[4];
    const std::wstring fileA = file + L".a.zs1", fileB = file + L".b.zs1";
    if (!CopyFileW(file.c_str(), fileA.c_str(), FALSE) || !CopyFileW(file.c_str(), fileB.c_str(), FALSE))
        return std::fputs("set_rounds: cannot copy the savestate\n", stderr), 1;
    for (int warmup = 0; warmup < 3; ++warmup)
        timedSet(a, fileA, warmup + 1), timedSet(b, fileB, warmup + 1);
    const rounds::Interleaved times = rounds::interleave(
        rounds, [&](int round) { return timedSet(a, fileA, 100 + round); },
        [&](int round) { return timedSet(b, fileB, 100 + round); });
    report("A set", times.a, 1e3, "ms");
    report("B set", times.b, 1e3, "ms");
    report("ratio A/B per round", times.ratios, 1, "x");
    return 0;
}
