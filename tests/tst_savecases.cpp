// The table of save scenarios (cases/savecases.h) on this system, through
// FaultySystem, and the names a save gives and leaves alone.
#include "cases/savecases.h"
#include "faultysystem.h"
#include "fixture.h"

#include "savestate/posix/attributes.h"
#include "savestate/process.h"
#include "savestate/saveplan.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace savestate;
using cases::Held;
using cases::Outcome;
using cases::SaveAct;
using cases::SaveStep;

namespace {

void killedAt(const QString &fileName, FaultySystem::Fault fault, bool afterIt);
SaveResult saveGold(const QString &fileName, const char *gold);

constexpr qsizetype headSize = 23414;

// What the file system the test runs on lacks itself, as the script that
// runs the table on each file system says (VANTORRA_FS_LACKS, the bits of
// cases::Lacking): rows then count its calls as the calls it makes there.
unsigned lackedHere()
{
    return unsigned(qEnvironmentVariableIntValue("VANTORRA_FS_LACKS"));
}

}  // namespace

class TestSaveCases : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString stateName_, backupName_, secondName_;
    QByteArray original_, edited_, emulator_;
    int emulatorFile_ = -1;  // the emulator's descriptor of the savestate

    QByteArray bytesOf(Held held) const
    {
        switch (held) {
        case Held::None: return {};
        case Held::Original: return original_;
        case Held::Edited: return edited_;
        case Held::Emulator: return emulator_;
        case Held::EmulatorHead: return emulator_.left(headSize);
        case Held::EditedOnEmulator: return edited_.left(headSize) + emulator_.mid(headSize);
        case Held::OlderBackup: return "the backup of an older version";
        case Held::Outside: return "another program's file";
        }
        return {};
    }

    void closeEmulatorFile()
    {
        if (emulatorFile_ >= 0)
            ::close(emulatorFile_);
        emulatorFile_ = -1;
    }

    void act(SaveAct what)
    {
        if (what == SaveAct::WriteRest) {
            const QByteArray rest = emulator_.mid(headSize);
            QCOMPARE(::pwrite(emulatorFile_, rest.constData(), size_t(rest.size()), headSize), rest.size());
        } else if (what == SaveAct::RewriteHead) {
            QCOMPARE(::pwrite(emulatorFile_, emulator_.constData(), size_t(emulator_.size()), 0), emulator_.size());
        } else if (what == SaveAct::Rename) {
            const QString other = dir_.filePath(QStringLiteral("emulator.tmp"));
            writeAll(other, emulator_);
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(stateName_).constData()), 0);
        } else if (what == SaveAct::Kill) {
            ::raise(SIGKILL);
        } else if (what == SaveAct::WriteRestAndSaveAgain) {
            act(SaveAct::WriteRest);
            saveAgainUntilItsNewFile();
        } else if (what == SaveAct::WriteRestAndTakeBackupName) {
            act(SaveAct::WriteRest);
        }
    }

    // A second save of the savestate, on its own system, refused as it
    // makes its new file: it has looked at what it takes for leftovers.
    void saveAgainUntilItsNewFile()
    {
        FaultySystem system;
        FaultySystem::Fault full{Call::CreateNewFile, 1};
        full.error = ENOSPC;
        system.add(full);
        const posix::SystemOverride override(system);
        Process process;
        FieldTexts texts;
        QVERIFY(!process.LoadState(::bytesOf(stateName_), texts));
        texts["txtGold"] = "5";
        const SaveResult second = process.SaveState(::bytesOf(stateName_), texts, {});
        QVERIFY(second.refusal && second.refusal->kind == ErrorKind::NotSaved);
    }

    // Loads the savestate and saves the edit through a system lacking what
    // the row's lacks, with the row's fault in place.
    SaveResult save(const cases::SaveCase &row, bool withFault, FieldTexts *texts, Process *process)
    {
        if (const auto error = process->LoadState(::bytesOf(stateName_), *texts))
            qFatal("cannot load: %s", error->message().c_str());
        (*texts)[withFault ? "txtLevel(0)" : "txtLevel(1)"] = withFault ? "77" : "9";
        FaultySystem system = FaultySystem::lacking(row.lacking);
        system.realClock = withFault && row.changedJustNow;
        for (int nth = 1; withFault && row.step != SaveStep::None && nth <= row.times; ++nth) {
            FaultySystem::Fault fault = FaultySystem::callOf(row.step, row.lacking | lackedHere(), nth);
            if (row.act == SaveAct::Fail)
                fault.error = EIO;
            else
                (row.afterStep ? fault.after : fault.before) = [this, &row] { act(row.act); };
            system.add(fault);
        }
        if (withFault && row.act == SaveAct::WriteRestAndTakeBackupName) {
            // The second rename of a save that swaps names puts the
            // emulator's version back: the first made the old version the backup.
            if (row.lacking != cases::LacksNothing)
                qFatal("%s: the backup's name is taken only where names are swapped", row.name);
            FaultySystem::Fault putBack{Call::Rename, 2};
            putBack.after = [this] { writeAll(backupName_, bytesOf(Held::Outside)); };
            system.add(putBack);
        }
        const posix::SystemOverride override(system);
        return process->SaveState(::bytesOf(stateName_), *texts, {});
    }

    QStringList expectedFolder(const cases::SaveCase &row, Held backup, const QString &hidden = {}) const
    {
        QStringList names{QStringLiteral("slot.zs2")};
        if (!hidden.isEmpty())
            names << hidden;
        if (backup != Held::None)
            names << QStringLiteral("slot.zs2.bak");
        if (row.twoNames)
            names << QStringLiteral("second.zs2");
        names.sort();
        return names;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir_.isValid());
        stateName_ = dir_.filePath(QStringLiteral("slot.zs2"));
        backupName_ = stateName_ + QStringLiteral(".bak");
        secondName_ = dir_.filePath(QStringLiteral("second.zs2"));
        original_ = fixtureState();
        edited_ = original_;
        edited_[5731] = char(77);
        emulator_ = original_;
        emulator_[5855] = char(42);
        emulator_[headSize + 50] = char(~emulator_[headSize + 50]);
    }
    void cleanup()
    {
        closeEmulatorFile();
        emptyFolder(dir_.path());
    }

    void scenario_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(cases::saveCases)); ++i)
            QTest::newRow(cases::saveCases[i].name) << i;
    }

    void hiddenShapesThatAreNotLeftovers_data();
    void hiddenShapesThatAreNotLeftovers();
    void longNameKilledAfterTheCommit();
    void inPlaceKilledAtItsBackupLeavesNothing();
    void goneAfterTheSaveIsSaid();
    void killedWhileCopyingTheBackupElsewhere();

    void scenario()
    {
        QFETCH(int, index);
        const cases::SaveCase &row = cases::saveCases[index];
        if (row.notOnPosix)
            QSKIP(row.notOnPosix);
        if ((row.lacking & lackedHere()) != lackedHere())
            QSKIP("the row's bytes are those of a file system that has what this one lacks");
        if (row.outcome == Outcome::Killed && !keepsMarks(dir_.path()))
            QSKIP("this file system keeps no marks, by which a save knows a killed save's write");
        if (row.large) {
            original_ = fixtureState(17 * 1024 * 1024);
            edited_ = original_;
            edited_[5731] = char(77);
            emulator_ = original_;
            emulator_[5855] = char(42);
            emulator_[headSize + 50] = char(~emulator_[headSize + 50]);
        }
        writeAll(backupName_, bytesOf(Held::OlderBackup));
        writeAll(stateName_, row.loaded == Held::EmulatorHead ? emulator_.left(headSize) : original_);
        emulatorFile_ = ::open(QFile::encodeName(stateName_).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(emulatorFile_ >= 0);
        if (row.loaded == Held::EmulatorHead)  // what is loaded and edited
            original_ = emulator_.left(headSize), edited_ = original_, edited_[5731] = char(77);
        if (row.twoNames)
            QCOMPARE(::link(QFile::encodeName(stateName_).constData(), QFile::encodeName(secondName_).constData()), 0);

        if (row.outcome == Outcome::Killed) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                Process process;
                FieldTexts texts;
                save(row, true, &texts, &process);
                ::_exit(3);  // the step was never reached
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY2(WIFSIGNALED(status), "the save did not reach its step");
            QCOMPARE(readAll(stateName_), bytesOf(row.file));
            Process process;
            FieldTexts texts;
            const SaveResult next = save(row, false, &texts, &process);
            QVERIFY2(!next.refusal, next.refusal ? next.refusal->message().c_str() : "");
            QCOMPARE(readAll(backupName_), bytesOf(row.backup));
            closeEmulatorFile();
            QCOMPARE(filesIn(dir_.path()).join(u' '), expectedFolder(row, row.backup).join(u' '));
            return;
        }

        Process process;
        FieldTexts texts;
        const SaveResult result = save(row, true, &texts, &process);
        const std::string said = result.refusal ? result.refusal->message() : "";
        switch (row.outcome) {
        case Outcome::Refused:
            QVERIFY2(result.refusal && !result.written, "the save was not refused");
            QCOMPARE(result.refusal->kind, row.kind);
            QCOMPARE(texts["txtLevel(0)"], std::string("77"));
            break;
        case Outcome::Written:
            QVERIFY2(!result.refusal && result.written, said.c_str());
            QVERIFY(result.warnings.empty());
            break;
        case Outcome::WrittenWithWarning:
            QVERIFY2(!result.refusal && result.written, said.c_str());
            QCOMPARE(result.warnings.size(), std::size_t(1));
            QCOMPARE(result.warnings[0].kind, row.kind);
            break;
        case Outcome::Killed: break;
        }
        QCOMPARE(readAll(stateName_), bytesOf(row.file));
        if (row.backup != Held::None)
            QCOMPARE(readAll(backupName_), bytesOf(row.backup));
        if (row.twoNames)
            QCOMPARE(readAll(secondName_), bytesOf(row.file));
        // A hidden file left is the one the refusal names.
        const QString hidden = row.hidden == Held::None ? QString() : QString::fromStdString(result.refusal->backupName);
        if (!hidden.isEmpty())
            QCOMPARE(readAll(dir_.filePath(hidden)), bytesOf(row.hidden));
        closeEmulatorFile();  // through FUSE a replaced file stays as .fuse_hidden* while it is open
        QCOMPARE(filesIn(dir_.path()).join(u' '), expectedFolder(row, row.backup, hidden).join(u' '));
    }
};

namespace {

// A save killed at a step, in a child process, with the savestate's name
// given; the caller then saves again.
void killedAt(const QString &fileName, FaultySystem::Fault fault, bool afterIt)
{
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Process process;
        FieldTexts texts;
        if (process.LoadState(::bytesOf(fileName), texts))
            ::_exit(2);
        texts["txtLevel(0)"] = "77";
        FaultySystem system;
        (afterIt ? fault.after : fault.before) = [] { ::raise(SIGKILL); };
        system.add(fault);
        const posix::SystemOverride override(system);
        process.SaveState(::bytesOf(fileName), texts, {});
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status), "the save did not reach its step");
}

SaveResult saveGold(const QString &fileName, const char *gold)
{
    Process process;
    FieldTexts texts;
    if (const auto error = process.LoadState(::bytesOf(fileName), texts))
        qFatal("cannot load: %s", error->message().c_str());
    texts["txtGold"] = gold;
    FaultySystem system;
    const posix::SystemOverride override(system);
    return process.SaveState(::bytesOf(fileName), texts, {});
}

}  // namespace

void TestSaveCases::hiddenShapesThatAreNotLeftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the old shape") << QStringLiteral(".vantorra-autosave0001");
    QTest::newRow("this program's shape")
        << QString::fromStdString(HiddenName::of("autosave0001", HiddenName::NewContent, "x").text());
}

// A savestate whose own name has a hidden shape is saved like any; a copy
// of a marked savestate under such a name (cp -a keeps the mark) is another
// file, never a leftover, and stays through the saves of its neighbours.
void TestSaveCases::hiddenShapesThatAreNotLeftovers()
{
    QFETCH(QString, name);
    const QString own = dir_.filePath(name);
    writeAll(own, original_);
    QVERIFY(!saveGold(own, "5").refusal);
    QVERIFY(readAll(own) != original_);
    QCOMPARE(readAll(own + QStringLiteral(".bak")), original_);

    writeAll(stateName_, original_);
    QVERIFY(!saveGold(stateName_, "6").refusal);  // now marked as this program's write
    const QString copy = dir_.filePath(
        QString::fromStdString(HiddenName::of("copyofaslot1", HiddenName::NewContent, "slot.zs2").text()));
    QCOMPARE(std::system(qPrintable(QStringLiteral("cp -a '%1' '%2'").arg(stateName_, copy))), 0);
    const QByteArray copied = readAll(copy);
    QVERIFY(!saveGold(stateName_, "7").refusal);
    QVERIFY(!saveGold(own, "8").refusal);
    QCOMPARE(readAll(copy), copied);
}

// The hidden names hold a tag of the savestate's name, not the name: a
// save of a long name killed after its commit leaves the version read under
// a name the next save knows as that savestate's, and it becomes the backup.
void TestSaveCases::longNameKilledAfterTheCommit()
{
    const QString longName = dir_.filePath(QString(240, u'n') + QStringLiteral(".zs2"));
    writeAll(longName, original_);
    killedAt(longName, {Call::Exchange, 1}, true);
    QCOMPARE(filesIn(dir_.path()).size(), 2);  // the savestate and the version read under a hidden name
    QVERIFY(!saveGold(longName, "5").refusal);
    QCOMPARE(readAll(longName + QStringLiteral(".bak")), original_);
    QCOMPARE(filesIn(dir_.path()).size(), 2);
}

// A write in place killed as its backup's copy was being named leaves that
// copy; the next save knows it as the backup's and removes it.
void TestSaveCases::inPlaceKilledAtItsBackupLeavesNothing()
{
    writeAll(stateName_, original_);
    QCOMPARE(::link(QFile::encodeName(stateName_).constData(), QFile::encodeName(secondName_).constData()), 0);
    killedAt(stateName_, {Call::Rename, 1}, false);
    QCOMPARE(filesIn(dir_.path()).size(), 3);
    QVERIFY(!saveGold(stateName_, "5").refusal);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"second.zs2", "slot.zs2", "slot.zs2.bak"}));
}

// The savestate on another file system than the link to it, beside which
// the backup goes as a copy: a save killed once that copy has its hidden
// name leaves it and the version read; the next save makes the version read
// the backup and removes the copy.
void TestSaveCases::killedWhileCopyingTheBackupElsewhere()
{
    if (!onDifferentFileSystems(dir_.path(), QStringLiteral("/dev/shm")))
        QSKIP("needs /dev/shm on another file system than the temporary folder");
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/vantorra-test-XXXXXX"));
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("slot.zs2"));
    writeAll(target, original_);
    QVERIFY(QFile::link(target, stateName_));
    killedAt(stateName_, {Call::Link, 2}, true);  // the new file named, then the backup's copy
    QCOMPARE(filesIn(dir_.path()).size(), 2);      // the link and the copy
    const SaveResult next = saveGold(stateName_, "5");
    QVERIFY2(!next.refusal, next.refusal ? next.refusal->message().c_str() : "");
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
    QCOMPARE(filesIn(elsewhere.path()), QStringList{"slot.zs2"});
}

// A savestate removed right after its save: the read-back says so.
void TestSaveCases::goneAfterTheSaveIsSaid()
{
    writeAll(stateName_, original_);
    Process process;
    FieldTexts texts;
    QVERIFY(!process.LoadState(::bytesOf(stateName_), texts));
    texts["txtGold"] = "5";
    FaultySystem system;
    FaultySystem::Fault readBack{Call::OpenByPath, 2};
    readBack.before = [this] { QFile::remove(stateName_); };
    system.add(readBack);
    const posix::SystemOverride override(system);
    const SaveResult result = process.SaveState(::bytesOf(stateName_), texts, {});
    QVERIFY(result.written);
    QCOMPARE(result.warnings.size(), std::size_t(1));
    QCOMPARE(qs(result.warnings[0].reason()),
             QStringLiteral("was saved, but reading it back failed: no such file or directory; the boxes show what "
                            "was written"));
}

QTEST_GUILESS_MAIN(TestSaveCases)
#include "tst_savecases.moc"
