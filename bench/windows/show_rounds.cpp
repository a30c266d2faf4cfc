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
    const rounds::Interleaved times =
        rounds::interleave(rounds, [&](int) { return timedRun(cli, file); }, [&](int) { return timedRun(floor, file); });
    report("vantorra-cli.exe show", times.a, 1e3, "ms");
    report("C floor", times.b, 1e3, "ms");
    report("ratio per round", times.ratios, 1, "x (target <= 1.5)");
    return 0;
}
