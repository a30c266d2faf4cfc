// LoadState and SaveState against the file I/O they cannot avoid, measured
// in the same run on the demo savestate.
#include "demo/demostate.h"
#include "savestate/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace savestate;

namespace {

struct DemoFile {
    QTemporaryDir dir;
    QString name;
    QByteArray content;

    DemoFile()
    {
        // A folder on the same disk as the build, not a tmpfs, so fsync costs
        // what it costs for a real savestate.
        dir = QTemporaryDir(QDir::current().filePath(QStringLiteral("bench-XXXXXX")));
        name = dir.filePath(QStringLiteral("demo.zs1"));
        content = makeDemoState();
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            std::abort();
    }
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
        if (process.LoadState(demoFile().name, texts))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(texts);
    }
}

// One open, one small positional read per value in load order (a triple is a
// word and a byte), one close.
void BM_LoadFloor(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(demoFile().name);
    for (auto _ : state) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        char buffer[2];
        for (const Field &field : fields()) {
            const bool isTriple = field.kind == FieldKind::Triple;
            const int width = isTriple ? 2 : fieldWidth(field.kind);
            benchmark::DoNotOptimize(::pread(fd, buffer, size_t(width), field.offset));
            if (isTriple)
                benchmark::DoNotOptimize(::pread(fd, buffer, 1, field.offset + 2));
        }
        ::close(fd);
    }
}

void BM_SaveState(benchmark::State &state)
{
    Process process;
    FieldTexts texts;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh load each time, so that every save writes the backup too.
        if (process.LoadState(demoFile().name, texts))
            state.SkipWithError("load failed");
        texts[QStringLiteral("txtLevel(1)")] = QStringLiteral("30");
        texts[QStringLiteral("txtGold")] = QStringLiteral("99999");
        state.ResumeTiming();
        if (process.SaveState(demoFile().name, texts, FillGroups(FillGroup::Items) | FillGroup::Weapons))
            state.SkipWithError("save failed");
    }
}

// What a safe save must do at least: twice (the backup and the savestate),
// copy the whole file into a temporary file beside it, fsync, rename.
void BM_SaveFloor(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(demoFile().name);
    const QByteArray temporary = name + ".tmp";
    const QByteArray backup = name + ".floor.bak";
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

BENCHMARK_MAIN();
