// Times vantorra-cli.exe show against the C floor as whole processes,
// started the way a Windows shell starts them: A then B, the next round B
// then A. Prints each side's median with min-max and the ratio of each
// round as median with min-max.
//
// Usage: show_rounds ROUNDS CLI FLOOR FILE
#include "rounds.h"

namespace {

using rounds::report;

double timedRun(const std::wstring &program, const std::wstring &file)
{
    const bool isCli = program.find(L"vantorra-cli") != std::wstring::npos;
    return rounds::timedRun(L"\"" + program + L"\" " + (isCli ? L"show " : L"") + L"\"" + file + L"\"");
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
