// Saves that fail, race or are killed part-way: each must leave the
// savestate exactly as it was or exactly as the save meant it, the backup
// as it was or holding the version before, and no other file.
#include "fixture.h"

#include "savestate/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace savestate;

Q_DECLARE_METATYPE(savestate::SaveStep)

namespace {

// What the file system of a row lacks, through the fault seam.
enum Lacking { LacksNothing = 0, LacksExchange = 1, LacksUnnamedFiles = 2 };

bool lacks(int lacking, SaveStep step)
{
    return (step == SaveStep::Exchange && (lacking & LacksExchange)) ||
           (step == SaveStep::UnnamedFiles && (lacking & LacksUnnamedFiles));
}

const QList<QPair<int, const char *>> &lackingRows()
{
    static const QList<QPair<int, const char *>> rows{
        {LacksNothing, ""}, {LacksExchange, ", no exchange"}, {LacksUnnamedFiles, ", no unnamed files"}};
    return rows;
}

const QByteArray olderBackup = "the backup of an older version";

}  // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString stateName_;
    QString backupName_;
    QByteArray original_;
    QByteArray edited_;  // what the save below means to write
    Process process_;
    FieldTexts texts_;

    void loadAndEdit()
    {
        writeAll(stateName_, original_);
        QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
        texts_["txtLevel(0)"] = "77";
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void failingStep_data();
    void failingStep();
    void outsideWriteDuringSaveIsNeverMixed_data();
    void outsideWriteDuringSaveIsNeverMixed();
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
};

void TestSaveFaults::init()
{
    QVERIFY(dir_.isValid());
    stateName_ = dir_.filePath(QStringLiteral("slot.zs2"));
    backupName_ = stateName_ + QStringLiteral(".bak");
    original_ = fixtureState();
    edited_ = original_;
    edited_[5731] = char(77);
    process_ = Process();
    texts_ = FieldTexts();
}

void TestSaveFaults::cleanup()
{
    emptyFolder(dir_.path());
}

void TestSaveFaults::failingStep_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<int>("lacking");
    QTest::addColumn<bool>("savedAnyway");
    QTest::addColumn<QString>("reason");
    for (const auto &[lacking, suffix] : lackingRows()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(suffix)));
        };
        row("new content write") << SaveStep::TempWrite << lacking << false
                                 << "cannot be saved: writing the new content failed: input/output error";
        row("last check") << SaveStep::Recheck << lacking << false << "changed on disk while it was being saved";
        row("replace") << SaveStep::Commit << lacking << false
                       << "cannot be saved: it cannot be replaced: input/output error";
        // The commit is undone: the backup is made after it or not at all.
        row("backup") << SaveStep::BackupWrite << lacking << false
                      << "cannot be saved: the backup slot.zs2.bak cannot be made: input/output error";
        row("reload") << SaveStep::Reload << lacking << true << "was saved, but reading it back failed";
    }
}

void TestSaveFaults::failingStep()
{
    QFETCH(SaveStep, step);
    QFETCH(int, lacking);
    QFETCH(bool, savedAnyway);
    QFETCH(QString, reason);
    writeAll(backupName_, olderBackup);
    loadAndEdit();
    process_.setFaultInjector([&](SaveStep now) { return now == step || lacks(lacking, now); });
    const FieldTexts typed = texts_;

    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {}).refusal;
    QVERIFY(error);
    QCOMPARE(qs(error->fileName), stateName_);
    QVERIFY2(qs(error->reason()).startsWith(reason), error->reason().c_str());
    QCOMPARE(texts_, typed);
    QCOMPARE(readAll(stateName_), savedAnyway ? edited_ : original_);
    // A failed save leaves the backup as it was.
    QCOMPARE(readAll(backupName_), savedAnyway ? original_ : olderBackup);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));

    // The next save, without the fault, completes and keeps the version before it.
    process_.setFaultInjector([&](SaveStep now) { return lacks(lacking, now); });
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(stateName_), edited_);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

// Another program (the emulator) writes the savestate while a save runs.
// The save must never write its values into the other version's bytes.
void TestSaveFaults::outsideWriteDuringSaveIsNeverMixed_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("lacking");
    const QList<QPair<SaveStep, const char *>> steps{{SaveStep::TempWrite, "while the new content is written"},
                                                      {SaveStep::Recheck, "at the last check"},
                                                      {SaveStep::Commit, "just before the commit"}};
    for (const auto &[step, when] : steps) {
        for (const char *how : {"replaced", "rewritten in place", "rewritten in place keeping its times"}) {
            for (const int lacking : {int(LacksNothing), int(LacksExchange)}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2%3").arg(how, when, lacking ? ", no exchange" : "")))
                    << step << QString::fromLatin1(how) << lacking;
            }
        }
    }
}

// Another program (the emulator) writes the savestate while a save runs, up
// to the moment of the commit. The save must see it, write nothing, and
// leave the other program's version and the backup as they are.
void TestSaveFaults::outsideWriteDuringSaveIsNeverMixed()
{
    QFETCH(SaveStep, step);
    QFETCH(QString, how);
    QFETCH(int, lacking);
    writeAll(backupName_, olderBackup);
    loadAndEdit();
    QByteArray emulatorState = original_;
    emulatorState[5855] = char(42);
    emulatorState[30'000 % emulatorState.size()] = char(1);
    process_.setFaultInjector([&](SaveStep now) {
        if (now != step)
            return lacks(lacking, now);
        const QByteArray name = QFile::encodeName(stateName_);
        if (how == QLatin1String("replaced")) {
            const QString other = dir_.filePath(QStringLiteral("emulator.tmp"));
            writeAll(other, emulatorState);
            ::rename(QFile::encodeName(other).constData(), name.constData());
            return false;
        }
        struct stat before {};
        ::stat(name.constData(), &before);
        writeAll(stateName_, emulatorState);
        if (how.endsWith(QLatin1String("times"))) {  // as on a file system that keeps whole seconds
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, name.constData(), times, 0);
        }
        return false;
    });

    const auto error = process_.SaveState(bytesOf(stateName_), texts_, *parseFillGroups(std::vector<std::string>{"all"})).refusal;
    QVERIFY(error);
    QVERIFY2(qs(error->reason()).startsWith(QLatin1String("changed on disk while it was being saved")),
             error->reason().c_str());
    QCOMPARE(readAll(stateName_), emulatorState);
    QCOMPARE(readAll(backupName_), olderBackup);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

// The emulator saves into the slot after the file was loaded and saved
// once; the user then overwrites it. Its version must survive as the backup.
void TestSaveFaults::confirmedOverwriteKeepsTheOutsideVersion()
{
    loadAndEdit();
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(backupName_), original_);

    QByteArray emulatorState = original_;
    emulatorState[5855] = char(42);
    const QString other = dir_.filePath(QStringLiteral("emulator.tmp"));
    writeAll(other, emulatorState);
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(stateName_).constData()), 0);
    QVERIFY(process_.loadedFile().changedOnDisk());

    texts_["txtLevel(1)"] = "9";
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {}).refusal;
    QVERIFY(error);
    QCOMPARE(qs(error->message()), stateName_ + QStringLiteral(": changed on disk since it was loaded, so nothing "
                                                           "was written"));
    QCOMPARE(readAll(stateName_), emulatorState);

    SaveConsent consent;
    consent.overwriteChanged = true;
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}, consent).refusal);
    QCOMPARE(readAll(backupName_), emulatorState);
    QByteArray expected = emulatorState;
    expected[5731] = char(77);
    expected[5805] = char(9);
    expected.replace(5855, 3, original_.mid(5855, 3));  // the gold shown here
    QCOMPARE(readAll(stateName_), expected);
    QVERIFY(!process_.loadedFile().changedOnDisk());

    // A later save of this program's own version keeps that backup.
    texts_["txtLevel(1)"] = "10";
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}).refusal);
    QCOMPARE(readAll(backupName_), emulatorState);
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

    const auto error = process_.SaveState(bytesOf(stateName_), texts_, *parseFillGroups(std::vector<std::string>{"all"})).refusal;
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
    struct stat here {}, there {};
    if (::stat(QFile::encodeName(dir_.path()).constData(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev)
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
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<int>("lacking");
    const QList<QPair<SaveStep, const char *>> steps{{SaveStep::TempWrite, "new content written"},
                                                      {SaveStep::Recheck, "last check"},
                                                      {SaveStep::Commit, "commit"},
                                                      {SaveStep::BackupWrite, "backup"},
                                                      {SaveStep::Reload, "reload"}};
    for (const auto &[step, name] : steps) {
        for (const auto &[lacking, suffix] : lackingRows())
            QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(suffix))) << step << lacking;
    }
}

// A save killed at each of its steps (a power cut, kill -9) leaves the old
// or the new savestate whole; the save after it leaves exactly the savestate
// and its backup, and the backup holds the version the killed save found.
void TestSaveFaults::killedAtEveryStep()
{
    QFETCH(SaveStep, step);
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
        process.setFaultInjector([&](SaveStep now) {
            if (now == step)
                ::raise(SIGKILL);
            return lacks(lacking, now);
        });
        process.SaveState(bytesOf(stateName_), texts, {}).refusal;
        ::_exit(3);  // the step was never reached
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the save did not reach its step");
    const QByteArray left = readAll(stateName_);
    QVERIFY(left == original_ || left == edited_);

    process_.setFaultInjector([&](SaveStep now) { return lacks(lacking, now); });
    QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
    texts_["txtLevel(1)"] = "9";
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {}).refusal;
    QVERIFY2(!error, error ? error->message().c_str() : "");
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
    // Killed after its commit, the save had its version marked; where no
    // marks are kept the next save backs the killed save's write up.
    if (step != SaveStep::BackupWrite || keepsMarks(dir_.path()))
        QCOMPARE(readAll(backupName_), original_);
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
