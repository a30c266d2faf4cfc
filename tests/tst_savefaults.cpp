// Saves that fail, race or are killed part-way: each must leave the
// savestate exactly as it was or exactly as the save meant it, the backup
// as it was or holding the version before, every version another program
// wrote somewhere it can be found, and no other file.
#include "faultysystem.h"
#include "fixture.h"

#include "savestate/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace savestate;

Q_DECLARE_METATYPE(savestate::ErrorKind)

namespace {

using namespace cases;

const QList<QPair<int, const char *>> &lackingRows()
{
    static const QList<QPair<int, const char *>> rows{{LacksNothing, ""},
                                                       {LacksExchange, ", no exchange"},
                                                       {LacksUnnamedFiles, ", no unnamed files"},
                                                       {LacksExchange | LacksUnnamedFiles, ", neither"},
                                                       {LikeFat, ", FAT-like"},
                                                       {LikeFuse, ", FUSE"}};
    return rows;
}

// A step of a save, by its name in the rows below.
FaultySystem::Fault at(const QString &step, int lacking)
{
    static const QList<QPair<const char *, SaveStep>> steps{
        {"new content write", SaveStep::NewContentWrite}, {"new content sync", SaveStep::NewContentSync},
        {"last check", SaveStep::LastCheck},               {"commit", SaveStep::Commit},
        {"backup", SaveStep::Backup},                      {"old version sync", SaveStep::OldVersionSync},
        {"folder sync", SaveStep::FolderSync},             {"read back", SaveStep::ReadBack},
        {"mark", SaveStep::Mark}};
    for (const auto &[name, which] : steps) {
        if (step == QLatin1String(name))
            return FaultySystem::callOf(which, unsigned(lacking));
    }
    qFatal("no step %s", qPrintable(step));
}

const QByteArray olderBackup = "the backup of an older version";

// What another program does to the savestate.
void writeAsAnotherProgram(const QString &fileName, const QString &how, const QByteArray &content)
{
    const QByteArray name = QFile::encodeName(fileName);
    if (how == QLatin1String("replaced")) {
        const QString other = QFileInfo(fileName).dir().filePath(QStringLiteral("emulator.tmp"));
        writeAll(other, content);
        if (::rename(QFile::encodeName(other).constData(), name.constData()) != 0)
            qFatal("cannot rename over %s", name.constData());
        return;
    }
    struct stat before {};
    if (::stat(name.constData(), &before) != 0)
        qFatal("no %s", name.constData());
    if (how.startsWith(QLatin1String("shortened"))) {  // as a copy cut short, then finished
        if (::truncate(name.constData(), 100) != 0)
            qFatal("cannot shorten %s", name.constData());
    }
    writeAll(fileName, content);
    if (how.endsWith(QLatin1String("times"))) {  // as a program that sets the times back
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0)
            qFatal("cannot set the times of %s back", name.constData());
    }
}

// The names of the hidden files in a folder.
QStringList hiddenFilesIn(const QString &folder)
{
    QStringList hidden;
    for (const QString &name : filesIn(folder)) {
        if (name.startsWith(QLatin1String(".vantorra-")))
            hidden << name;
    }
    return hidden;
}

}  // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString stateName_;
    QString backupName_;
    QByteArray original_;
    QByteArray edited_;  // what the save below means to write
    QByteArray emulatorState_;
    Process process_;
    FieldTexts texts_;

    void loadAndEdit()
    {
        writeAll(stateName_, original_);
        QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
        texts_["txtLevel(0)"] = "77";
    }

    SaveResult saveWith(FaultySystem &system, SaveConsent consent = {})
    {
        const posix::SystemOverride override(system);
        return process_.SaveState(bytesOf(stateName_), texts_, {}, consent);
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void failingStep_data();
    void failingStep();
    void savedWithAWarning_data();
    void savedWithAWarning();
    void outsideWriteDuringSaveIsNeverMixed_data();
    void outsideWriteDuringSaveIsNeverMixed();
    void twoWritesAroundTheSwapBackKeepEveryVersion_data();
    void twoWritesAroundTheSwapBackKeepEveryVersion();
    void outsideWriteAfterTheCommitIsNeverUndone_data();
    void outsideWriteAfterTheCommitIsNeverUndone();
    void confirmedOverwriteKeepsTheOutsideVersion();
    void keepsOwnerGroupAndMode();
    void backupNameTooLong();
    void fileChangedBetweenLoadAndSave_data();
    void fileChangedBetweenLoadAndSave();
    void linkSurvivesAndTargetIsWritten();
    void backupIsCopiedWhereItCannotBeLinked();
    void fullDisk();
    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void siblingSaveKeepsAKilledSavesOldVersion();
};

void TestSaveFaults::init()
{
    QVERIFY(dir_.isValid());
    stateName_ = dir_.filePath(QStringLiteral("slot.zs2"));
    backupName_ = stateName_ + QStringLiteral(".bak");
    original_ = fixtureState();
    edited_ = original_;
    edited_[5731] = char(77);
    emulatorState_ = original_;
    emulatorState_[5855] = char(42);
    emulatorState_[30'000 % emulatorState_.size()] = char(1);
    process_ = Process();
    texts_ = FieldTexts();
}

void TestSaveFaults::cleanup()
{
    emptyFolder(dir_.path());
}

void TestSaveFaults::failingStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("lacking");
    QTest::addColumn<QString>("reason");
    for (const auto &mode : lackingRows()) {
        auto row = [&mode](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(mode.second)))
                   << QString::fromLatin1(name) << mode.first;
        };
        row("new content write") << "cannot be saved: writing the new content failed: input/output error";
        row("new content sync") << "cannot be saved: writing the new content failed: input/output error";
        row("commit") << "cannot be saved: it cannot be replaced: input/output error";
        // The commit is undone: the backup is made after it or not at all.
        row("backup") << "cannot be saved: the backup slot.zs2.bak cannot be made: input/output error";
        if (!(mode.first & LacksLinks))  // there the version read is copied, and the copy synced when it is made
            row("old version sync") << "cannot be saved: the backup slot.zs2.bak cannot be made: input/output error";
    }
}

void TestSaveFaults::failingStep()
{
    QFETCH(QString, step);
    QFETCH(int, lacking);
    QFETCH(QString, reason);
    writeAll(backupName_, olderBackup);
    loadAndEdit();
    FaultySystem system = FaultySystem::lacking(lacking);
    FaultySystem::Fault fault = at(step, lacking);
    fault.error = EIO;
    system.add(fault);
    const FieldTexts typed = texts_;

    const SaveResult result = saveWith(system);
    QVERIFY(result.refusal);
    QVERIFY(!result.written);
    QCOMPARE(qs(result.refusal->fileName), stateName_);
    QVERIFY2(qs(result.refusal->reason()).startsWith(reason), result.refusal->reason().c_str());
    QCOMPARE(texts_, typed);
    QCOMPARE(readAll(stateName_), original_);
    // A failed save leaves the backup as it was.
    QCOMPARE(readAll(backupName_), olderBackup);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));

    // The next save, without the fault, completes and keeps the version before it.
    // Without links an undone commit puts back a copy of the version read, a
    // file the window did not load: it is loaded again first.
    if ((lacking & LacksLinks) && step == QLatin1String("backup"))
        loadAndEdit();
    FaultySystem next = FaultySystem::lacking(lacking);
    QVERIFY(!saveWith(next).refusal);
    QCOMPARE(readAll(stateName_), edited_);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

void TestSaveFaults::savedWithAWarning_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("lacking");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("reason");
    for (const auto &mode : lackingRows()) {
        auto row = [&mode](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(mode.second)))
                   << QString::fromLatin1(name) << mode.first;
        };
        row("folder sync") << ErrorKind::FolderNotSynced
                           << "was saved, but its folder could not be synced to disk: input/output error";
        row("read back") << ErrorKind::ReadBackFailed
                         << "was saved, but reading it back failed: input/output error; the boxes show what was "
                            "written";
        row("mark") << ErrorKind::MarkNotWritten
                    << "was saved, but the note that this program wrote it could not be stored (input/output "
                       "error), so the next save keeps this version as the backup";
    }
}

// Steps after the commit that fail: the file holds the boxes, the save says
// it was saved and what went wrong, and the boxes show what was written.
void TestSaveFaults::savedWithAWarning()
{
    QFETCH(QString, step);
    QFETCH(int, lacking);
    QFETCH(ErrorKind, kind);
    QFETCH(QString, reason);
    loadAndEdit();
    FaultySystem system = FaultySystem::lacking(lacking);
    FaultySystem::Fault fault = at(step, lacking);
    fault.error = EIO;
    system.add(fault);

    const SaveResult result = saveWith(system);
    QVERIFY2(!result.refusal, result.refusal ? result.refusal->message().c_str() : "");
    QVERIFY(result.written);
    QCOMPARE(result.warnings.size(), std::size_t(1));
    QCOMPARE(result.warnings[0].kind, kind);
    QVERIFY(result.warnings[0].isAfterWrite());
    QCOMPARE(qs(result.warnings[0].reason()), reason);
    QCOMPARE(texts_["txtLevel(0)"], std::string("77"));
    QCOMPARE(readAll(stateName_), edited_);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

// Another program (the emulator) writes the savestate while a save runs,
// up to the moment of the commit. The save must see it, write nothing, and
// leave the other program's version and the backup as they are.
void TestSaveFaults::outsideWriteDuringSaveIsNeverMixed_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("lacking");
    QTest::addColumn<bool>("large");
    for (const char *step : {"new content write", "last check"}) {
        for (const char *how : {"replaced", "rewritten in place", "rewritten in place keeping its times",
                                "shortened and rewritten keeping its times"}) {
            for (const auto &[lacking, suffix] : lackingRows()) {
                QTest::newRow(qPrintable(QStringLiteral("%1 at the %2%3").arg(how, step, suffix)))
                    << QString::fromLatin1(step) << QString::fromLatin1(how) << lacking << false;
            }
        }
    }
    // A file too large to be compared whole: only its change time tells.
    for (const char *how : {"rewritten in place keeping its times", "shortened and rewritten keeping its times"}) {
        QTest::newRow(qPrintable(QStringLiteral("large file %1 at the new content write").arg(how)))
            << QStringLiteral("new content write") << QString::fromLatin1(how) << int(LacksNothing) << true;
    }
}

void TestSaveFaults::outsideWriteDuringSaveIsNeverMixed()
{
    QFETCH(QString, step);
    QFETCH(QString, how);
    QFETCH(int, lacking);
    QFETCH(bool, large);
    if (large) {  // the same head: only the rest and the change time differ
        original_ = fixtureState(17 * 1024 * 1024);
        emulatorState_ = original_;
        emulatorState_[1'000'000] = char(~emulatorState_[1'000'000]);
    }
    writeAll(backupName_, olderBackup);
    loadAndEdit();
    FaultySystem system = FaultySystem::lacking(lacking);
    FaultySystem::Fault fault = at(step, lacking);
    fault.before = [&] { writeAsAnotherProgram(stateName_, how, emulatorState_); };
    system.add(fault);

    const SaveResult result = saveWith(system);
    QVERIFY(result.refusal);
    QCOMPARE(result.refusal->kind, ErrorKind::ChangedWhileSaving);
    QCOMPARE(readAll(stateName_), emulatorState_);
    QCOMPARE(readAll(backupName_), olderBackup);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

void TestSaveFaults::twoWritesAroundTheSwapBackKeepEveryVersion_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    for (const char *first : {"replaced", "rewritten in place"}) {
        for (const char *second : {"", "replaced", "rewritten in place"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, then %2").arg(first, *second ? second : "nothing")))
                << QString::fromLatin1(first) << QString::fromLatin1(second);
        }
    }
}

// The emulator writes the savestate just before the exchange, so that the
// exchange brings out its version, and perhaps once more right after it.
// Its newest version stays the savestate, the one before it is kept where
// the refusal says, and the save's own content goes only when proven to be.
void TestSaveFaults::twoWritesAroundTheSwapBackKeepEveryVersion()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    writeAll(backupName_, olderBackup);
    loadAndEdit();
    QByteArray newest = emulatorState_;
    newest[5855] = char(43);
    FaultySystem system;
    FaultySystem::Fault exchange{Call::Exchange, 1};
    exchange.before = [&] { writeAsAnotherProgram(stateName_, first, emulatorState_); };
    if (!second.isEmpty())
        exchange.after = [&] { writeAsAnotherProgram(stateName_, second, newest); };
    system.add(exchange);

    const SaveResult result = saveWith(system);
    QVERIFY(result.refusal);
    QCOMPARE(result.refusal->kind, ErrorKind::ChangedWhileSaving);
    QCOMPARE(readAll(backupName_), olderBackup);
    const QStringList hidden = hiddenFilesIn(dir_.path());
    if (second.isEmpty()) {  // the other version is swapped back, the new content removed
        QCOMPARE(readAll(stateName_), emulatorState_);
        QCOMPARE(hidden, QStringList());
        QVERIFY(result.refusal->backupName.empty());
        return;
    }
    QCOMPARE(readAll(stateName_), newest);
    QCOMPARE(hidden.size(), 1);
    QCOMPARE(qs(result.refusal->backupName), hidden[0]);
    QCOMPARE(readAll(dir_.filePath(hidden[0])), emulatorState_);
    QVERIFY(qs(result.refusal->reason()).contains(hidden[0]));
}

void TestSaveFaults::outsideWriteAfterTheCommitIsNeverUndone_data()
{
    QTest::addColumn<int>("lacking");
    for (const auto &[lacking, suffix] : lackingRows())
        QTest::newRow(*suffix ? suffix + 2 : "exchange and unnamed files") << lacking;
}

// The backup cannot be made, so the commit would be undone; but the
// emulator has written the savestate since the commit. Its version stays,
// the version read is kept, and the save says what happened.
void TestSaveFaults::outsideWriteAfterTheCommitIsNeverUndone()
{
    QFETCH(int, lacking);
    writeAll(backupName_, olderBackup);
    loadAndEdit();
    FaultySystem system = FaultySystem::lacking(lacking);
    FaultySystem::Fault commit = at(QStringLiteral("commit"), lacking);
    commit.after = [&] { writeAsAnotherProgram(stateName_, QStringLiteral("replaced"), emulatorState_); };
    system.add(commit);
    FaultySystem::Fault backup = at(QStringLiteral("backup"), lacking);
    backup.error = EIO;
    system.add(backup);

    const SaveResult result = saveWith(system);
    QVERIFY(!result.refusal);
    QVERIFY(result.written);
    QList<int> kinds;
    for (const StateError &warning : result.warnings)
        kinds << int(warning.kind);
    QCOMPARE(kinds, (QList<int>{int(ErrorKind::SavedWithoutBackup), int(ErrorKind::ChangedAfterSave)}));
    QCOMPARE(readAll(stateName_), emulatorState_);
    QCOMPARE(readAll(backupName_), olderBackup);
    const QStringList hidden = hiddenFilesIn(dir_.path());
    QCOMPARE(hidden.size(), 1);
    QCOMPARE(readAll(dir_.filePath(hidden[0])), original_);
}

// The emulator saves into the slot after the file was loaded and saved
// once; the user then overwrites it. Its version must survive as the backup.
void TestSaveFaults::confirmedOverwriteKeepsTheOutsideVersion()
{
    loadAndEdit();
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(backupName_), original_);

    writeAsAnotherProgram(stateName_, QStringLiteral("replaced"), emulatorState_);
    QVERIFY(process_.loadedFile().changedOnDisk());

    texts_["txtLevel(1)"] = "9";
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {}).refusal;
    QVERIFY(error);
    QCOMPARE(qs(error->message()), stateName_ + QStringLiteral(": changed on disk since it was loaded, so nothing "
                                                           "was written"));
    QCOMPARE(readAll(stateName_), emulatorState_);

    SaveConsent consent;
    consent.overwriteChanged = true;
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}, consent).refusal);
    QCOMPARE(readAll(backupName_), emulatorState_);
    QByteArray expected = emulatorState_;
    expected[5731] = char(77);
    expected[5805] = char(9);
    expected.replace(5855, 3, original_.mid(5855, 3));  // the gold shown here
    QCOMPARE(readAll(stateName_), expected);
    QVERIFY(!process_.loadedFile().changedOnDisk());

    // A later save of this program's own version keeps that backup.
    texts_["txtLevel(1)"] = "10";
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(backupName_), emulatorState_);
}

void TestSaveFaults::fileChangedBetweenLoadAndSave_data()
{
    addOddFileRows();
    QTest::newRow("another version") << "another version" << "changed on disk since it was loaded";
}

// The savestate is replaced by something else between load and save.
void TestSaveFaults::fileChangedBetweenLoadAndSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    loadAndEdit();
    QVERIFY(QFile::remove(stateName_));
    if (kind == QLatin1String("another version"))
        writeAll(stateName_, fixtureState(30'000));
    else if (kind != QLatin1String("missing"))
        makeOddFile(kind, stateName_);
    if (kind == QLatin1String("no header"))  // it loads, so it is first of all another version
        reason = QStringLiteral("changed on disk since it was loaded");
    const QFileInfo replacement(stateName_);
    const QByteArray left = replacement.isFile() && !replacement.isSymLink() ? readAll(stateName_) : QByteArray();

    const auto error =
        process_.SaveState(bytesOf(stateName_), texts_, *parseFillGroups(std::vector<std::string>{"all"})).refusal;
    QVERIFY(error);
    QVERIFY2(qs(error->reason()).startsWith(reason), error->reason().c_str());
    if (!left.isEmpty())
        QCOMPARE(readAll(stateName_), left);
    QCOMPARE(filesIn(dir_.path()), (kind == QLatin1String("missing") ? QStringList{} : QStringList{"slot.zs2"}));
}

void TestSaveFaults::linkSurvivesAndTargetIsWritten()
{
    const QString target = dir_.filePath(QStringLiteral("target.zs2"));
    writeAll(target, original_);
    QVERIFY(QFile::link(target, stateName_));
    QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
    texts_["txtLevel(0)"] = "77";
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(QFileInfo(stateName_).symLinkTarget(), target);
    QCOMPARE(readAll(target), edited_);
    QCOMPARE(readAll(backupName_), original_);
    QVERIFY(!QFileInfo(backupName_).isSymLink());
}

// The savestate lies on another file system than the link to it, beside
// which the backup goes, so the backup cannot be a hard link.
void TestSaveFaults::backupIsCopiedWhereItCannotBeLinked()
{
    if (!onDifferentFileSystems(dir_.path(), QStringLiteral("/dev/shm")))
        QSKIP("needs /dev/shm on another file system than the temporary folder");
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/vantorra-test-XXXXXX"));
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("slot.zs2"));
    writeAll(target, original_);
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(target, stateName_));
    QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
    texts_["txtLevel(0)"] = "77";

    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(target), edited_);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(QFileInfo(backupName_).permissions(), QFileInfo(target).permissions());
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
    QCOMPARE(filesIn(elsewhere.path()), QStringList{"slot.zs2"});
}

void TestSaveFaults::fullDisk()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    const QString mountPoint = dir_.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(mountPoint));
    // Room for the savestate, not for its new content beside it.
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=40k", "tmpfs", mountPoint}) != 0)
        QSKIP("this machine does not let the test mount a tmpfs");
    auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });

    stateName_ = mountPoint + QStringLiteral("/slot.zs2");
    backupName_ = stateName_ + QStringLiteral(".bak");
    loadAndEdit();
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {}).refusal;
    QVERIFY(error);
    QCOMPARE(qs(error->reason()), QStringLiteral("cannot be saved: writing the new content failed: no space left on the "
                                                 "disk; the file was left as it was"));
    QCOMPARE(readAll(stateName_), original_);
    QCOMPARE(filesIn(mountPoint), QStringList{"slot.zs2"});
}

void TestSaveFaults::keepsOwnerGroupAndMode()
{
    if (::geteuid() != 0)
        QSKIP("only root can give the savestate another owner to keep");
    writeAll(stateName_, original_);
    const QByteArray name = QFile::encodeName(stateName_);
    QCOMPARE(::chown(name.constData(), 4321, 5432), 0);
    QCOMPARE(::chmod(name.constData(), 02444), 0);  // read-only, with the set-group-ID bit
    QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
    texts_["txtLevel(0)"] = "77";

    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(stateName_), edited_);
    struct stat saved {};
    QCOMPARE(::stat(name.constData(), &saved), 0);
    QCOMPARE(saved.st_uid, uid_t(4321));
    QCOMPARE(saved.st_gid, gid_t(5432));
    QCOMPARE(saved.st_mode & 07777, mode_t(02444));
}

void TestSaveFaults::backupNameTooLong()
{
    stateName_ = dir_.filePath(QString(250, u'a') + QStringLiteral(".zs1"));  // 254 of 255 characters
    loadAndEdit();
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {}).refusal;
    QVERIFY(error);
    QCOMPARE(qs(error->reason()), QStringLiteral("cannot be saved: name too long for a backup beside it; the file was "
                                                 "left as it was"));
    QCOMPARE(readAll(stateName_), original_);
    QCOMPARE(filesIn(dir_.path()), QStringList{QFileInfo(stateName_).fileName()});
}

void TestSaveFaults::killedAtEveryStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("afterIt");
    QTest::addColumn<int>("lacking");
    const QList<QPair<const char *, bool>> points{{"new content write", false}, {"new content sync", false},
                                                  {"last check", false},        {"commit", true},
                                                  {"backup", false},            {"backup", true},
                                                  {"read back", false}};
    for (const auto &[step, afterIt] : points) {
        for (const auto &[lacking, suffix] : lackingRows()) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2%3").arg(afterIt ? "after" : "before", step, suffix)))
                << QString::fromLatin1(step) << afterIt << lacking;
        }
    }
}

// A save killed at each of its steps (a power cut, kill -9) leaves the old
// or the new savestate whole; the save after it leaves exactly the savestate
// and its backup, and the backup holds the version the killed save found.
void TestSaveFaults::killedAtEveryStep()
{
    QFETCH(QString, step);
    QFETCH(bool, afterIt);
    QFETCH(int, lacking);
    writeAll(backupName_, olderBackup);
    writeAll(stateName_, original_);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Process process;
        FieldTexts texts;
        if (process.LoadState(bytesOf(stateName_), texts))
            ::_exit(2);
        texts["txtLevel(0)"] = "77";
        FaultySystem system = FaultySystem::lacking(lacking);
        FaultySystem::Fault fault = at(step, lacking);
        (afterIt ? fault.after : fault.before) = [] { ::raise(SIGKILL); };
        system.add(fault);
        const posix::SystemOverride override(system);
        process.SaveState(bytesOf(stateName_), texts, {});
        ::_exit(3);  // the step was never reached
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the save did not reach its step");
    const QByteArray left = readAll(stateName_);
    QVERIFY(left == original_ || left == edited_);

    FaultySystem next = FaultySystem::lacking(lacking);
    QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
    texts_["txtLevel(1)"] = "9";
    const SaveResult result = saveWith(next);
    QVERIFY2(!result.refusal, result.refusal ? result.refusal->message().c_str() : "");
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
    // Killed once its backup was in place, the save had its version marked;
    // where no marks are kept the next save backs the killed save's write up.
    const bool finished = (step == QLatin1String("backup") && afterIt) || step == QLatin1String("read back");
    if (!finished || keepsMarks(dir_.path()))
        QCOMPARE(readAll(backupName_), original_);
}

// A save of one slot killed right after its commit leaves the emulator's
// version under a hidden name; a save of another slot in the same folder
// leaves it, and the next save of the first slot makes it that slot's
// backup.
void TestSaveFaults::siblingSaveKeepsAKilledSavesOldVersion()
{
    writeAll(stateName_, original_);
    const QString sibling = dir_.filePath(QStringLiteral("slot.zs3"));
    writeAll(sibling, original_);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Process process;
        FieldTexts texts;
        if (process.LoadState(bytesOf(stateName_), texts))
            ::_exit(2);
        texts["txtLevel(0)"] = "77";
        FaultySystem system;
        FaultySystem::Fault commit{Call::Exchange, 1};
        commit.after = [] { ::raise(SIGKILL); };
        system.add(commit);
        const posix::SystemOverride override(system);
        process.SaveState(bytesOf(stateName_), texts, {});
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(readAll(stateName_), edited_);
    QCOMPARE(hiddenFilesIn(dir_.path()).size(), 1);

    Process other;
    FieldTexts texts;
    QVERIFY(!other.LoadState(bytesOf(sibling), texts));
    texts["txtGold"] = "5";
    QVERIFY(!other.SaveState(bytesOf(sibling), texts, {}).refusal);
    QCOMPARE(hiddenFilesIn(dir_.path()).size(), 1);

    QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
    texts_["txtLevel(1)"] = "9";
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak", "slot.zs3", "slot.zs3.bak"}));
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
