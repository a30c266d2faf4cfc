// Times two commands as whole processes, round by round: A then B, the next
// round B then A. In an argument, "{n}" becomes the run's number, so that a
// command can change the file on every run.
//
// Usage: run_rounds ROUNDS WARMUP COMMAND-A... -- COMMAND-B...
// Prints four lines of seconds, one figure per round: A's and B's elapsed
// time, then A's and B's processor time (user and system, from wait4),
// which the other work on a busy machine does not lengthen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

int runNumber = 0;

struct Timing {
    double elapsed = 0;
    double processor = 0;
};

double seconds(const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }

Timing timedRun(const std::vector<std::string> &command)
{
    std::vector<std::string> arguments;
    ++runNumber;
    for (std::string argument : command) {
        if (const auto place = argument.find("{n}"); place != std::string::npos)
            argument.replace(place, 3, std::to_string(runNumber % 200 + 1));
        arguments.push_back(argument);
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "run_rounds: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run_rounds: %s failed\n", argv[0]);
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: run_rounds ROUNDS WARMUP COMMAND-A... -- COMMAND-B...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]), warmup = std::atoi(argv[2]);
    std::vector<std::string> first, second;
    bool inSecond = false;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--" && !inSecond)
            inSecond = true;
        else
            (inSecond ? second : first).push_back(argv[i]);
    }
    std::vector<Timing> a, b;
    for (int round = -warmup; round < rounds; ++round) {
        Timing timeA, timeB;
        if ((round & 1) == 0) {
            timeA = timedRun(first);
            timeB = timedRun(second);
        } else {
            timeB = timedRun(second);
            timeA = timedRun(first);
        }
        if (round >= 0) {
            a.push_back(timeA);
            b.push_back(timeB);
        }
    }
    for (double Timing::*figure : {&Timing::elapsed, &Timing::processor}) {
        for (const auto *times : {&a, &b}) {
            for (const Timing &time : *times)
                std::printf("%.9f ", time.*figure);
            std::printf("\n");
        }
    }
    return 0;
}
