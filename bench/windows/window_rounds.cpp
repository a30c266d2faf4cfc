// Times the start of vantorra-editor.exe against a minimal window with a
// menu bar, as whole processes: from CreateProcess until the program first
// waits for input with nothing left to do (WaitForInputIdle: its window
// made, shown and painted), then reads its memory (working set and
// committed bytes; Wine reports no private bytes) and ends it. Each round
// starts every program once, the order turned by one each round. Prints each
// program's median with min-max and the editor's ratio to each floor, per
// round, as median with min-max. SAME_WINDOWS, when given, is a floor that
// makes the windows the editor makes and does nothing else.
//
// Usage: window_rounds ROUNDS EDITOR FLOOR [SAME_WINDOWS]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Start {
    double milliseconds;
    double committedKiB;
    double workingSetKiB;
};

Start timedStart(const std::wstring &program)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        std::fwprintf(stderr, L"window_rounds: cannot start %ls (error %lu)\n", program.c_str(), GetLastError());
        std::exit(1);
    }
    if (WaitForInputIdle(started.hProcess, 60000) != 0) {
        std::fwprintf(stderr, L"window_rounds: %ls never waited for input\n", program.c_str());
        std::exit(1);
    }
    QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(started.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&memory), sizeof memory);
    TerminateProcess(started.hProcess, 0);
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {double(end.QuadPart - begin.QuadPart) * 1000.0 / double(frequency.QuadPart), memory.PagefileUsage / 1024.0,
            memory.WorkingSetSize / 1024.0};
}

void report(const char *what, std::vector<double> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    std::printf("%s: median %.2f%s (min %.2f, max %.2f)\n", what, values[values.size() / 2], unit, values.front(),
                values.back());
}

}  // namespace

int wmain(int count, wchar_t **arguments)
{
    if (count != 4 && count != 5) {
        std::fprintf(stderr, "usage: window_rounds ROUNDS EDITOR FLOOR [SAME_WINDOWS]\n");
        return 2;
    }
    const int rounds = std::stoi(arguments[1]);
    const int programs = count - 2;  // the editor, the floor, the same windows
    for (int program = 0; program < programs; ++program)
        timedStart(arguments[2 + program]);  // warm: the files in the cache, Wine's server running
    std::vector<std::vector<Start>> starts(std::size_t(programs), std::vector<Start>(static_cast<std::size_t>(rounds)));
    for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < programs; ++turn) {
            const int program = (round + turn) % programs;
            starts[std::size_t(program)][std::size_t(round)] = timedStart(arguments[2 + program]);
        }
    const char *names[] = {"vantorra-editor.exe", "minimal window", "same windows"};
    std::printf("%d rounds, interleaved\n", rounds);
    for (int program = 0; program < programs; ++program) {
        std::vector<double> times;
        for (const Start &start : starts[std::size_t(program)])
            times.push_back(start.milliseconds);
        report((std::string("start to idle, ") + names[program]).c_str(), times, " ms");
    }
    const std::vector<Start> &editor = starts[0];
    for (int program = 1; program < programs; ++program) {
        std::vector<double> timeRatios, workingSetRatios, committedRatios;
        for (int round = 0; round < rounds; ++round) {
            const Start &floor = starts[std::size_t(program)][std::size_t(round)];
            timeRatios.push_back(editor[std::size_t(round)].milliseconds / floor.milliseconds);
            workingSetRatios.push_back(editor[std::size_t(round)].workingSetKiB / floor.workingSetKiB);
            committedRatios.push_back(editor[std::size_t(round)].committedKiB / floor.committedKiB);
        }
        const std::string against = std::string(" against the ") + names[program];
        report(("start ratio per round" + against + (program == 1 ? " (target <= 1.3)" : "")).c_str(), timeRatios, "");
        report(("working set ratio per round" + against + (program == 1 ? " (target <= 1.3)" : "")).c_str(),
               workingSetRatios, "");
        report(("committed bytes ratio per round" + against).c_str(), committedRatios, "");
    }
    return 0;
}
