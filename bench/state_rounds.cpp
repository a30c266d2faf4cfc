// LoadState and SaveState against the least file I/O they could do, on the
// demo savestate, measured side by side: each round times a load and its
// floor, then a save and its floor, the two sides in turn first. Every
// timed save changes a byte. Prints four lines of seconds, one figure per
// round: load, load floor, save, save floor.
//
// Usage: state_rounds ROUNDS FOLDER   (a folder on the disk to measure)
#include "bench/floor_copy.h"
#include "demo/demostate.h"
#include "savestate/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace savestate;

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double timed(Work work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void fail(const std::string &what)
{
    std::fprintf(stderr, "state_rounds: %s\n", what.c_str());
    std::exit(1);
}

// The least a load can do: open, fstat, one read of the head, close.
void loadFloor(const std::string &name, Bytes &head)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || ::pread(fd, head.data(), head.size(), 0) != ssize_t(head.size()))
        fail("the load floor cannot read " + name);
    ::close(fd);
}

// The least a safe save can do: read the head, write a new file of the new
// content beside the savestate (the head, then the rest copied in the
// kernel, holes kept), fdatasync it, rename it over the savestate, sync the folder.
void saveFloor(const std::string &name, const std::string &folder, Bytes &head, std::uint8_t level)
{
    const std::string temporary = name + ".tmp";
    const int in = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    ::fstat(in, &status);
    if (::pread(in, head.data(), head.size(), 0) != ssize_t(head.size()))
        fail("the save floor cannot read " + name);
    head[5805] = level;
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (::pwrite(out, head.data(), head.size(), 0) != ssize_t(head.size()))
        fail("the save floor cannot write " + temporary);
    if (floorCopy(in, out, off_t(head.size()), status.st_size) != 0)
        fail("the save floor cannot copy into " + temporary);
    ::fdatasync(out);
    ::close(out);
    ::close(in);
    ::rename(temporary.c_str(), name.c_str());
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

// Runs both sides of a round, the one named first first.
template <typename A, typename B>
void inTurn(bool aFirst, A a, B b)
{
    if (aFirst) {
        a();
        b();
    } else {
        b();
        a();
    }
}

void print(const std::vector<double> &times)
{
    for (double time : times)
        std::printf("%.9f ", time);
    std::printf("\n");
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: state_rounds ROUNDS FOLDER\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string folder = argv[2];
    const std::string name = folder + "/demo.zs1", floorName = folder + "/floor.zs1";
    const Bytes demo = makeDemoState();
    for (const std::string &file : {name, floorName}) {
        std::FILE *out = std::fopen(file.c_str(), "wb");
        if (!out || std::fwrite(demo.data(), 1, demo.size(), out) != demo.size() || std::fclose(out) != 0)
            fail("cannot write " + file);
    }

    std::vector<double> load, loadFloorTimes, save, saveFloorTimes;
    Process process;
    FieldTexts texts;
    Bytes head(static_cast<std::size_t>(stateHeadSize));
    for (int round = 0; round < rounds; ++round) {
        const bool processFirst = round % 2 == 0;
        double loadTime = 0, loadFloorTime = 0;
        auto timeLoad = [&] {
            loadTime = timed([&] {
                if (process.LoadState(name, texts))
                    fail("a load failed");
            });
        };
        auto timeLoadFloor = [&] { loadFloorTime = timed([&] { loadFloor(floorName, head); }); };
        inTurn(processFirst, timeLoad, timeLoadFloor);

        // Each save stores a level the file does not hold yet.
        const std::uint8_t level = std::uint8_t(round % 2 == 0 ? 40 : 41);
        texts["txtLevel(1)"] = std::to_string(level);
        texts["txtGold"] = "99999";
        double saveTime = 0, saveFloorTime = 0;
        auto timeSave = [&] {
            saveTime = timed([&] {
                if (auto error = process.SaveState(name, texts, FillGroup::Items | FillGroup::Weapons).refusal)
                    fail("a save failed: " + error->message());
            });
        };
        auto timeSaveFloor = [&] { saveFloorTime = timed([&] { saveFloor(floorName, folder, head, level); }); };
        inTurn(processFirst, timeSave, timeSaveFloor);
        if (texts["txtLevel(1)"] != std::to_string(level))
            fail("a timed save did not change the file");
        load.push_back(loadTime);
        loadFloorTimes.push_back(loadFloorTime);
        save.push_back(saveTime);
        saveFloorTimes.push_back(saveFloorTime);
    }
    print(load);
    print(loadFloorTimes);
    print(save);
    print(saveFloorTimes);
    return 0;
}
