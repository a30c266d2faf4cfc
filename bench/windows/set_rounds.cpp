// Times two builds of vantorra-cli.exe saving the same edit, as whole
// processes: A then B, the next round B then A, each on a copy of FILE of
// its own whose last-write time is set an hour back first (so that no save
// waits for a file changed just now). Prints each side's median with
// min-max and the ratio A/B of each round as median with min-max.
//
// Usage: set_rounds ROUNDS CLI_A CLI_B FILE
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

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
    std::wstring commandLine = L"\"" + program + L"\" set \"" + file + L"\" txtGold=" + std::to_wstring(gold);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nul;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        std::fwprintf(stderr, L"set_rounds: cannot start %ls\n", program.c_str());
        std::exit(1);
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    QueryPerformanceCounter(&end);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    CloseHandle(nul);
    if (status != 0) {
        std::fwprintf(stderr, L"set_rounds: %ls set failed (exit %lu)\n", program.c_str(), status);
        std::exit(1);
    }
    return double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void report(const char *what, const std::vector<double> &values, double scale, const char *unit)
{
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    std::printf("%s: %.3g (%.3g-%.3g) %s\n", what, median(values) * scale, *lowest * scale, *highest * scale, unit);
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
    std::vector<double> timesA, timesB, ratios;
    for (int round = 0; round < rounds; ++round) {
        const int gold = 100 + round;
        double ta, tb;
        if (round % 2 == 0)
            ta = timedSet(a, fileA, gold), tb = timedSet(b, fileB, gold);
        else
            tb = timedSet(b, fileB, gold), ta = timedSet(a, fileA, gold);
        timesA.push_back(ta);
        timesB.push_back(tb);
        ratios.push_back(ta / tb);
    }
    report("A set", timesA, 1e3, "ms");
    report("B set", timesB, 1e3, "ms");
    report("ratio A/B per round", ratios, 1, "x");
    return 0;
}
