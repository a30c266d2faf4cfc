// LoadState and SaveState against the least file I/O they could do, on the
// demo savestate. Run with random interleaving and repetitions, so that each
// figure and its floor are measured side by side.
#include "demo/demostate.h"
#include "savestate/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace savestate;

namespace {

struct DemoFile {
    QTemporaryDir dir;
    QString name;
    QByteArray content;

    DemoFile()
    {
        // A folder on the same disk as the build, not a tmpfs, so that a sync
        // costs what it costs for a real savestate.
        dir = QTemporaryDir(QDir::current().filePath(QStringLiteral("bench-XXXXXX")));
        name = dir.filePath(QStringLiteral("demo.zs1"));
        const Bytes demo = makeDemoState();
        content = QByteArray(reinterpret_cast<const char *>(demo.data()), qsizetype(demo.size()));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            std::abort();
    }
    std::string fileName() const { return QFile::encodeName(name).toStdString(); }
};

DemoFile &demoFile()
{
    static DemoFile demo;
    return demo;
}

void BM_LoadState(benchmark::State &state)
{
    Process process;
    FieldTexts texts;
    for (auto _ : state) {
        if (process.LoadState(demoFile().fileName(), texts))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(texts);
    }
}

// The least a load can do: open, fstat, one read of the head, close.
void BM_LoadFloor(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(demoFile().name);
    QByteArray head(qsizetype(stateHeadSize), Qt::Uninitialized);
    for (auto _ : state) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        benchmark::DoNotOptimize(::fstat(fd, &status));
        benchmark::DoNotOptimize(::pread(fd, head.data(), size_t(head.size()), 0));
        ::close(fd);
    }
}

void BM_SaveState(benchmark::State &state)
{
    Process process;
    FieldTexts texts;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh load each time, so that every save is a first save and
        // keeps a backup.
        if (process.LoadState(demoFile().fileName(), texts))
            state.SkipWithError("load failed");
        texts["txtLevel(1)"] = std::to_string(std::rand() % 99 + 1);
        texts["txtGold"] = "99999";
        state.ResumeTiming();
        if (process.SaveState(demoFile().fileName(), texts, FillGroups(FillGroup::Items) | FillGroup::Weapons))
            state.SkipWithError("save failed");
    }
}

// The least a safe save can do: read the head, write a new file of the new
// content beside the savestate, fdatasync it, rename it over the savestate,
// sync the folder.
void BM_SaveFloor(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(demoFile().name);
    const QByteArray folder = QFile::encodeName(demoFile().dir.path());
    const QByteArray temporary = name + ".tmp";
    QByteArray head(qsizetype(stateHeadSize), Qt::Uninitialized);
    for (auto _ : state) {
        const int in = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        ::fstat(in, &status);
        benchmark::DoNotOptimize(::pread(in, head.data(), size_t(head.size()), 0));
        head[5805] = char(head[5805] + 1);
        const int out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::pwrite(out, head.constData(), size_t(head.size()), 0));
        loff_t from = head.size(), to = head.size();
        benchmark::DoNotOptimize(::copy_file_range(in, &from, out, &to, size_t(status.st_size - head.size()), 0));
        ::fdatasync(out);
        ::close(out);
        ::close(in);
        ::rename(temporary.constData(), name.constData());
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}

// The figure the first measurements compared against: twice (the backup and
// the savestate), read the whole file, write it to a new file, fsync, rename.
void BM_SaveTwoCopies(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(demoFile().name);
    const QByteArray temporary = name + ".tmp";
    const QByteArray backup = name + ".twocopies.bak";
    QByteArray buffer(demoFile().content.size(), Qt::Uninitialized);
    for (auto _ : state) {
        for (const QByteArray &target : {backup, name}) {
            const int in = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::pread(in, buffer.data(), size_t(buffer.size()), 0));
            ::close(in);
            const int out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            benchmark::DoNotOptimize(::write(out, buffer.constData(), size_t(buffer.size())));
            ::fsync(out);
            ::close(out);
            ::rename(temporary.constData(), target.constData());
        }
    }
    ::unlink(backup.constData());
}

}  // namespace

BENCHMARK(BM_LoadState)->MinTime(0.2);
BENCHMARK(BM_LoadFloor)->MinTime(0.2);
BENCHMARK(BM_SaveState)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_SaveFloor)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_SaveTwoCopies)->MinTime(0.5)->UseRealTime();

BENCHMARK_MAIN();
