// Saves that fail part-way: each must leave the savestate exactly as it was
// or exactly as the save meant it, the backup right, and no temporary file.
#include "fixture.h"

#include "savestate/process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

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
        QVERIFY(!process_.LoadState(stateName_, texts_));
        texts_[QStringLiteral("txtLevel(0)")] = QStringLiteral("77");
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void failingStep_data();
    void failingStep();
    void fileChangedBetweenLoadAndSave_data();
    void fileChangedBetweenLoadAndSave();
    void readOnlyFolder();
    void linkSurvivesAndTargetIsWritten();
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
    texts_.clear();
}

void TestSaveFaults::cleanup()
{
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
}

void TestSaveFaults::failingStep_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<bool>("savedAnyway");
    QTest::addColumn<bool>("backupWritten");
    QTest::newRow("backup write") << SaveStep::BackupWrite << false << false;
    QTest::newRow("temporary file write") << SaveStep::TempWrite << false << true;
    QTest::newRow("commit") << SaveStep::Commit << false << true;
    QTest::newRow("reload") << SaveStep::Reload << true << true;
}

void TestSaveFaults::failingStep()
{
    QFETCH(SaveStep, step);
    QFETCH(bool, savedAnyway);
    QFETCH(bool, backupWritten);
    loadAndEdit();
    process_.setFaultInjector([step](SaveStep now) { return now == step; });
    const FieldTexts typed = texts_;

    const auto error = process_.SaveState(stateName_, texts_, {});
    QVERIFY(error);
    QCOMPARE(error->fileName, step == SaveStep::BackupWrite ? backupName_ : stateName_);
    QVERIFY(!error->reason.isEmpty());
    QCOMPARE(texts_, typed);
    QCOMPARE(readAll(stateName_), savedAnyway ? edited_ : original_);
    QCOMPARE(QFile::exists(backupName_), backupWritten);
    if (backupWritten)
        QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (backupWritten ? QStringList{"slot.zs2", "slot.zs2.bak"} : QStringList{"slot.zs2"}));

    // The next save, without the fault, completes and keeps the first backup.
    process_.setFaultInjector({});
    QVERIFY(!process_.SaveState(stateName_, texts_, {}));
    QCOMPARE(readAll(stateName_), edited_);
    QCOMPARE(readAll(backupName_), original_);
}

void TestSaveFaults::fileChangedBetweenLoadAndSave_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted") << "deleted" << "does not exist";
    QTest::newRow("shorter") << "shorter" << "holds 1,000 bytes";
    QTest::newRow("folder") << "folder" << "is a folder";
    QTest::newRow("fifo") << "fifo" << "is a FIFO";
}

void TestSaveFaults::fileChangedBetweenLoadAndSave()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    loadAndEdit();
    QVERIFY(QFile::remove(stateName_));
    if (change == QLatin1String("shorter"))
        writeAll(stateName_, fixtureState(1000));
    else if (change == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(stateName_));
    else if (change == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(stateName_).constData(), 0600), 0);

    const auto error = process_.SaveState(stateName_, texts_, *parseFillGroups({"all"}));
    QVERIFY(error);
    QVERIFY2(error->reason.startsWith(reason), qPrintable(error->reason));
    QCOMPARE(QFileInfo::exists(stateName_), change != QLatin1String("deleted"));
    if (change == QLatin1String("shorter"))
        QCOMPARE(readAll(stateName_), fixtureState(1000));
    QCOMPARE(filesIn(dir_.path()), (change == QLatin1String("deleted") ? QStringList{} : QStringList{"slot.zs2"}));
}

void TestSaveFaults::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("running as root, which a read-only folder cannot refuse");
    loadAndEdit();
    QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto error = process_.SaveState(stateName_, texts_, {});
    QVERIFY(error);
    QCOMPARE(readAll(stateName_), original_);
    QCOMPARE(filesIn(dir_.path()), QStringList{"slot.zs2"});
}

void TestSaveFaults::linkSurvivesAndTargetIsWritten()
{
    const QString target = dir_.filePath(QStringLiteral("target.zs2"));
    writeAll(target, original_);
    QVERIFY(QFile::link(target, stateName_));
    QVERIFY(!process_.LoadState(stateName_, texts_));
    texts_[QStringLiteral("txtLevel(0)")] = QStringLiteral("77");
    QVERIFY(!process_.SaveState(stateName_, texts_, {}));
    QCOMPARE(QFileInfo(stateName_).symLinkTarget(), target);
    QCOMPARE(readAll(target), edited_);
    QCOMPARE(readAll(backupName_), original_);
    QVERIFY(!QFileInfo(backupName_).isSymLink());
}

void TestSaveFaults::fullDisk()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    const QString mountPoint = dir_.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(mountPoint));
    // Room for the savestate and its backup, not for the temporary file too.
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=60k", "tmpfs", mountPoint}) != 0)
        QSKIP("this machine does not let the test mount a tmpfs");
    auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });

    stateName_ = mountPoint + QStringLiteral("/slot.zs2");
    backupName_ = stateName_ + QStringLiteral(".bak");
    loadAndEdit();
    const auto error = process_.SaveState(stateName_, texts_, {});
    QVERIFY(error);
    QVERIFY2(error->reason.contains(QLatin1String("cannot be written")), qPrintable(error->reason));
    QCOMPARE(readAll(stateName_), original_);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(mountPoint), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

// A save killed at a random moment leaves either the old or the new state,
// never a mix. Each run sets the gold to a new number.
void TestSaveFaults::killedWhileSavingLeavesOneWholeState()
{
    writeAll(stateName_, original_);
    // Time one whole save, so that the kills land all through a save's life.
    QElapsedTimer clock;
    clock.start();
    QProcess timed;
    timed.start(QStringLiteral(VANTORRA_CLI), {"set", stateName_, "txtGold=0"});
    QVERIFY(timed.waitForFinished());
    QCOMPARE(timed.exitCode(), 0);
    const auto saveMilliseconds = quint32(clock.elapsed()) + 1;
    writeAll(stateName_, original_);

    QRandomGenerator random(20261216);
    QList<QByteArray> written{original_};
    int kills = 0;
    for (int run = 1; run <= 200; ++run) {
        QByteArray meant = original_;
        meant[5855] = char(run & 0xFF);
        meant[5856] = char(run >> 8);
        meant[5857] = 0;
        written += meant;

        QProcess save;
        save.start(QStringLiteral(VANTORRA_CLI), {"set", stateName_, QStringLiteral("txtGold=%1").arg(run)});
        QVERIFY(save.waitForStarted());
        if (!save.waitForFinished(int(random.bounded(saveMilliseconds + saveMilliseconds / 4)))) {
            save.kill();
            ++kills;
            QVERIFY(save.waitForFinished());
        }
        const QByteArray now = readAll(stateName_);
        QVERIFY2(written.contains(now), qPrintable(QStringLiteral("run %1 left a state never written").arg(run)));
    }
    qInfo("%d of 200 saves were killed before they finished (a save takes %u ms)", kills, saveMilliseconds);
    QVERIFY(kills > 0);
    QVERIFY(kills < 200);
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
