// Times vantorra-cli.exe show against the C floor as whole processes,
// started the way a Windows shell starts them: A then B, the next round B
// then A. Prints each side's median with min-max and the ratio of each
// round as median with min-max.
//
// Usage: show_rounds ROUNDS CLI FLOOR FILE
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

double timedRun(const std::wstring &program, const std::wstring &file)
{
    std::wstring commandLine = L"\"" + program + L"\" " + (program.find(L"vantorra-cli") != std::wstring::npos ? L"show " : L"") +
                               L"\"" + file + L"\"";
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
        std::fwprintf(stderr, L"show_rounds: cannot start %ls\n", program.c_str());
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
        std::fwprintf(stderr, L"show_rounds: %ls failed\n", program.c_str());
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
    const std::wstring cli = argv[2], floor = argv[3], file = argv[4];
    for (int warmup = 0; warmup < 3; ++warmup)
        timedRun(cli, file), timedRun(floor, file);
    std::vector<double> shown, floors, ratios;
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2 == 0)
            a = timedRun(cli, file), b = timedRun(floor, file);
        else
            b = timedRun(floor, file), a = timedRun(cli, file);
        shown.push_back(a);
        floors.push_back(b);
        ratios.push_back(a / b);
    }
    report("vantorra-cli.exe show", shown, 1e3, "ms");
    report("C floor", floors, 1e3, "ms");
    report("ratio per round", ratios, 1, "x (target <= 1.5)");
    return 0;
}
