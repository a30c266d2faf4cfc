// Times the start of vantorra-editor.exe against a minimal window with a
// menu bar, as whole processes: from CreateProcess until the program first
// waits for input with nothing left to do (WaitForInputIdle: its window
// made, shown and painted), then reads its memory (working set and
// committed bytes; Wine reports no private bytes) and ends it. A then B, the next round B then A. Prints each
// side's median with min-max and the ratio of each round as median with
// min-max.
//
// Usage: window_rounds ROUNDS EDITOR FLOOR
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
    if (count != 4) {
        std::fprintf(stderr, "usage: window_rounds ROUNDS EDITOR FLOOR\n");
        return 2;
    }
    const int rounds = std::stoi(arguments[1]);
    timedStart(arguments[2]);  // warm: the files in the cache, Wine's server running
    timedStart(arguments[3]);
    std::vector<double> editorTimes, floorTimes, timeRatios, privateRatios, workingSetRatios, editorPrivate, floorPrivate;
    for (int round = 0; round < rounds; ++round) {
        Start editor, floor;
        if (round % 2 == 0) {
            editor = timedStart(arguments[2]);
            floor = timedStart(arguments[3]);
        } else {
            floor = timedStart(arguments[3]);
            editor = timedStart(arguments[2]);
        }
        editorTimes.push_back(editor.milliseconds);
        floorTimes.push_back(floor.milliseconds);
        timeRatios.push_back(editor.milliseconds / floor.milliseconds);
        editorPrivate.push_back(editor.workingSetKiB);
        floorPrivate.push_back(floor.workingSetKiB);
        privateRatios.push_back(editor.committedKiB / floor.committedKiB);
        workingSetRatios.push_back(editor.workingSetKiB / floor.workingSetKiB);
    }
    std::printf("%d rounds, interleaved\n", rounds);
    report("start to idle, vantorra-editor.exe", editorTimes, " ms");
    report("start to idle, minimal window", floorTimes, " ms");
    report("ratio per round (target <= 1.3)", timeRatios, "");
    report("working set, vantorra-editor.exe", editorPrivate, " KiB");
    report("working set, minimal window", floorPrivate, " KiB");
    report("working set ratio per round (target <= 1.3)", workingSetRatios, "");
    report("committed bytes ratio per round", privateRatios, "");
    return 0;
}
