// Saves that fail part-way: each must leave the savestate exactly as it was
// or exactly as the save meant it, the backup right, and no temporary file.
#include "fixture.h"

#include "savestate/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace savestate;

Q_DECLARE_METATYPE(savestate::SaveStep)

namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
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
    void readOnlyFolder();
    void linkSurvivesAndTargetIsWritten();
    void backupIsCopiedWhereItCannotBeLinked();
    void fullDisk();
    void killedWhileSavingLeavesOneWholeState();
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
    QTest::addColumn<bool>("savedAnyway");
    QTest::addColumn<bool>("backupWritten");
    QTest::addColumn<QString>("reason");
    QTest::newRow("new content write") << SaveStep::TempWrite << false << false
                                       << "cannot be saved: writing the new content failed: input/output error";
    QTest::newRow("backup") << SaveStep::BackupWrite << false << false
                            << "cannot be saved: the backup slot.zs2.bak cannot be made: input/output error";
    QTest::newRow("last check") << SaveStep::Recheck << false << false << "changed on disk while it was being saved";
    // The backup is in place by then; it holds what the savestate still holds.
    QTest::newRow("replace") << SaveStep::Commit << false << true
                             << "cannot be saved: it cannot be replaced: input/output error";
    QTest::newRow("reload") << SaveStep::Reload << true << true << "was saved, but reading it back failed";
}

void TestSaveFaults::failingStep()
{
    QFETCH(SaveStep, step);
    QFETCH(bool, savedAnyway);
    QFETCH(bool, backupWritten);
    QFETCH(QString, reason);
    loadAndEdit();
    process_.setFaultInjector([step](SaveStep now) { return now == step; });
    const FieldTexts typed = texts_;

    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {});
    QVERIFY(error);
    QCOMPARE(qs(error->fileName), stateName_);
    QVERIFY2(qs(error->reason()).startsWith(reason), error->reason().c_str());
    QCOMPARE(texts_, typed);
    QCOMPARE(readAll(stateName_), savedAnyway ? edited_ : original_);
    QCOMPARE(QFile::exists(backupName_), backupWritten);
    if (backupWritten)
        QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (backupWritten ? QStringList{"slot.zs2", "slot.zs2.bak"} : QStringList{"slot.zs2"}));

    // The next save, without the fault, completes and keeps the first backup.
    process_.setFaultInjector({});
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}));
    QCOMPARE(readAll(stateName_), edited_);
    QCOMPARE(readAll(backupName_), original_);
}

// Another program (the emulator) writes the savestate while a save runs.
// The save must never write its values into the other version's bytes.
void TestSaveFaults::outsideWriteDuringSaveIsNeverMixed_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced while the new content is written") << SaveStep::TempWrite << false;
    QTest::newRow("rewritten in place while the new content is written") << SaveStep::TempWrite << true;
    QTest::newRow("replaced just before the replace") << SaveStep::Recheck << false;
    QTest::newRow("rewritten in place just before the replace") << SaveStep::Recheck << true;
}

void TestSaveFaults::outsideWriteDuringSaveIsNeverMixed()
{
    QFETCH(SaveStep, step);
    QFETCH(bool, inPlace);
    loadAndEdit();
    QByteArray emulatorState = original_;
    emulatorState[5855] = char(42);
    emulatorState[30'000 % emulatorState.size()] = char(1);
    process_.setFaultInjector([&](SaveStep now) {
        if (now != step)
            return false;
        if (inPlace) {
            writeAll(stateName_, emulatorState);
        } else {
            const QString other = dir_.filePath(QStringLiteral("emulator.tmp"));
            writeAll(other, emulatorState);
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(stateName_).constData());
        }
        return false;
    });

    const auto error = process_.SaveState(bytesOf(stateName_), texts_, *parseFillGroups(std::vector<std::string>{"all"}));
    QVERIFY(error);
    QVERIFY2(qs(error->reason()).startsWith(QLatin1String("changed on disk")), error->reason().c_str());
    QCOMPARE(readAll(stateName_), emulatorState);
    QCOMPARE(filesIn(dir_.path()), QStringList{"slot.zs2"});
}

// The emulator saves into the slot after the file was loaded and saved
// once; the user then overwrites it. Its version must survive as the backup.
void TestSaveFaults::confirmedOverwriteKeepsTheOutsideVersion()
{
    loadAndEdit();
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}));
    QCOMPARE(readAll(backupName_), original_);

    QByteArray emulatorState = original_;
    emulatorState[5855] = char(42);
    const QString other = dir_.filePath(QStringLiteral("emulator.tmp"));
    writeAll(other, emulatorState);
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(stateName_).constData()), 0);
    QVERIFY(process_.loadedFile().changedOnDisk());

    texts_["txtLevel(1)"] = "9";
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {});
    QVERIFY(error);
    QCOMPARE(qs(error->message()), stateName_ + QStringLiteral(": changed on disk since it was loaded, so nothing "
                                                           "was written"));
    QCOMPARE(readAll(stateName_), emulatorState);

    SaveConsent consent;
    consent.overwriteChanged = true;
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}, consent));
    QCOMPARE(readAll(backupName_), emulatorState);
    QByteArray expected = emulatorState;
    expected[5731] = char(77);
    expected[5805] = char(9);
    expected.replace(5855, 3, original_.mid(5855, 3));  // the gold shown here
    QCOMPARE(readAll(stateName_), expected);
    QVERIFY(!process_.loadedFile().changedOnDisk());

    // A later save of this program's own version keeps that backup.
    texts_["txtLevel(1)"] = "10";
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}));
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

    const auto error = process_.SaveState(bytesOf(stateName_), texts_, *parseFillGroups(std::vector<std::string>{"all"}));
    QVERIFY(error);
    QVERIFY2(qs(error->reason()).startsWith(reason), error->reason().c_str());
    if (!left.isEmpty())
        QCOMPARE(readAll(stateName_), left);
    QCOMPARE(filesIn(dir_.path()), (kind == QLatin1String("missing") ? QStringList{} : QStringList{"slot.zs2"}));
}

void TestSaveFaults::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("running as root, which a read-only folder cannot refuse");
    loadAndEdit();
    QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {});
    QVERIFY(error);
    QCOMPARE(readAll(stateName_), original_);
    QCOMPARE(filesIn(dir_.path()), QStringList{"slot.zs2"});
}

void TestSaveFaults::linkSurvivesAndTargetIsWritten()
{
    const QString target = dir_.filePath(QStringLiteral("target.zs2"));
    writeAll(target, original_);
    QVERIFY(QFile::link(target, stateName_));
    QVERIFY(!process_.LoadState(bytesOf(stateName_), texts_));
    texts_["txtLevel(0)"] = "77";
    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}));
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

    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}));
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
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {});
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

    QVERIFY(!process_.SaveState(bytesOf(stateName_), texts_, {}));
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
    const auto error = process_.SaveState(bytesOf(stateName_), texts_, {});
    QVERIFY(error);
    QCOMPARE(qs(error->reason()), QStringLiteral("cannot be saved: name too long for a backup beside it; the file was "
                                           "left as it was"));
    QCOMPARE(readAll(stateName_), original_);
    QCOMPARE(filesIn(dir_.path()), QStringList{QFileInfo(stateName_).fileName()});
}

// A save killed at a random moment while it writes leaves either the old or
// the new state, never a mix. Each run sets the gold to a new number. The
// kill lands at a random moment after the save's new file appears.
void TestSaveFaults::killedWhileSavingLeavesOneWholeState()
{
    const QByteArray large = fixtureState(16 * 1024 * 1024);
    const QByteArray tailHash = QCryptographicHash::hash(large.mid(23414), QCryptographicHash::Sha1);
    writeAll(stateName_, large);
    auto newFileLeft = [&] {
        const QStringList left = filesIn(dir_.path()).filter(QRegularExpression(QStringLiteral("^\\.vantorra-")));
        return left.isEmpty() ? QString() : dir_.filePath(left.first());
    };
    // Starts a save of the gold and returns once its new file exists (false
    // if the save ended first).
    auto startSave = [&](QProcess &save, int gold) {
        save.start(QStringLiteral(VANTORRA_CLI), {"set", stateName_, QStringLiteral("txtGold=%1").arg(gold)});
        if (!save.waitForStarted())
            qFatal("vantorra-cli did not start");
        while (!save.waitForFinished(1)) {
            if (!newFileLeft().isEmpty())
                return true;
        }
        return false;
    };

    QProcess timed;
    QElapsedTimer clock;
    QVERIFY(startSave(timed, 0));
    clock.start();
    QVERIFY(timed.waitForFinished());
    const auto writeMilliseconds = quint32(clock.elapsed()) + 1;
    writeAll(stateName_, large);
    QFile::remove(backupName_);

    QRandomGenerator random(20261216);
    QList<QByteArray> heads{large.left(23414)};
    int kills = 0, killsWhileWriting = 0;
    for (int run = 1; run <= 100; ++run) {
        QByteArray meant = heads.first();
        meant[5855] = char(run & 0xFF);
        meant[5856] = char(run >> 8);
        meant[5857] = 0;
        heads += meant;

        QProcess save;
        if (startSave(save, run) && !save.waitForFinished(int(random.bounded(writeMilliseconds)))) {
            save.kill();
            ++kills;
            QVERIFY(save.waitForFinished());
            const QString left = newFileLeft();
            killsWhileWriting += !left.isEmpty();
            QFile::remove(left);
        }
        const QByteArray now = readAll(stateName_);
        QCOMPARE(now.size(), large.size());
        QVERIFY2(heads.contains(now.left(23414)), qPrintable(QStringLiteral("run %1 left a state never written").arg(run)));
        QCOMPARE(QCryptographicHash::hash(now.mid(23414), QCryptographicHash::Sha1), tailHash);
    }
    qInfo("%d of 100 saves were killed, %d of them while writing their new file (which takes %u ms)", kills,
          killsWhileWriting, writeMilliseconds);
    QVERIFY(killsWhileWriting > 0);
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
