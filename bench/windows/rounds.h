#pragma once

// What the Windows benchmarks that time whole processes share: a command
// line run the way a shell runs it, its output to NUL, timed; and a list of
// figures given as median with min-max.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rounds {

// Seconds from start to end of the command; a failure to start or a
// non-zero exit ends the benchmark with the command's words.
inline double timedRun(std::wstring commandLine)
{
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
        std::fwprintf(stderr, L"cannot start %ls\n", commandLine.c_str());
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
        std::fwprintf(stderr, L"%ls failed (exit %lu)\n", commandLine.c_str(), status);
        std::exit(1);
    }
    return double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
}

// Times a against b for a number of rounds, interleaved: a then b, the next
// round b then a. Each run is given its round's number.
struct Interleaved {
    std::vector<double> a, b, ratios;  // seconds, and a's over b's per round
};
template<typename RunA, typename RunB>
Interleaved interleave(int count, RunA runA, RunB runB)
{
    Interleaved times;
    for (int round = 0; round < count; ++round) {
        double a, b;
        if (round % 2 == 0)
            a = runA(round), b = runB(round);
        else
            b = runB(round), a = runA(round);
        times.a.push_back(a);
        times.b.push_back(b);
        times.ratios.push_back(a / b);
    }
    return times;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline void report(const char *what, const std::vector<double> &values, double scale, const char *unit)
{
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    std::printf("%s: %.3g (%.3g-%.3g) %s\n", what, median(values) * scale, *lowest * scale, *highest * scale, unit);
}

}  // namespace rounds
