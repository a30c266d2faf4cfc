// What a save keeps safe beyond the bytes it writes: the emulator's version
// in the backup across runs, the file's permissions and attributes, the
// folder it was checked in, and the files of other users.
#include "fixture.h"

#include "savestate/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace savestate;

Q_DECLARE_METATYPE(savestate::SaveStep)

namespace {

// Two users no one is logged in as, for the saves made as another user.
constexpr uid_t player = 4001, otherPlayer = 4002;

bool runningAsRoot() { return ::geteuid() == 0; }

QString commandOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Loads and saves fileName with one box changed in a child process that
// runs as user; returns what the save reported ("" for success).
QString saveAsUser(uid_t user, const QString &fileName)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        qFatal("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
            result = "cannot become the other user";
        } else {
            Process process;
            FieldTexts texts;
            std::optional<StateError> error = process.LoadState(bytesOf(fileName), texts);
            texts["txtLevel(0)"] = "77";
            if (!error)
                error = process.SaveState(bytesOf(fileName), texts, {}).refusal;
            result = error ? error->reason() : std::string();
        }
        const bool written = ::write(pipe[1], result.data(), result.size()) == ssize_t(result.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray result;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, got);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(result);
}

}  // namespace

class TestSaveSafety : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString stateName_;
    QString backupName_;
    QByteArray original_;

    // A fresh session, as a new run of the program: loads, sets the gold, saves.
    std::optional<StateError> saveInNewRun(int gold, const QString &fileName = {})
    {
        const std::string name = bytesOf(fileName.isEmpty() ? stateName_ : fileName);
        Process process;
        FieldTexts texts;
        if (auto error = process.LoadState(name, texts))
            return error;
        texts["txtGold"] = std::to_string(gold);
        return process.SaveState(name, texts, {}).refusal;
    }

    QByteArray withGold(QByteArray state, int gold)
    {
        state[5855] = char(gold & 0xFF);
        state[5856] = char((gold >> 8) & 0xFF);
        state[5857] = char(gold >> 16);
        return state;
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void backupKeepsTheEmulatorsVersionAcrossRuns();
    void sameSizeRewriteKeepingItsTimesIsSeen();
    void backupThatIsAlreadyTheVersionIsKept();
    void leftoversOfKilledSavesGo();
    void accessListAndAttributesAreKept();
    void nameThatIsNotUtf8();
    void namesOfOpenStreamsAreRefused_data();
    void namesOfOpenStreamsAreRefused();
    void folderSwappedForALinkRedirectsNothing_data();
    void folderSwappedForALinkRedirectsNothing();
    void refusedForAnotherUser_data();
    void refusedForAnotherUser();
};

void TestSaveSafety::init()
{
    QVERIFY(dir_.isValid());
    stateName_ = dir_.filePath(QStringLiteral("slot.zs2"));
    backupName_ = stateName_ + QStringLiteral(".bak");
    original_ = fixtureState();
    writeAll(stateName_, original_);
}

void TestSaveSafety::cleanup()
{
    emptyFolder(dir_.path());
}

// FILE.bak holds the last version this program did not write: two runs
// keep the emulator's version, and an emulator save in between becomes the
// backup, whether it rewrote the file in place or replaced it.
void TestSaveSafety::backupKeepsTheEmulatorsVersionAcrossRuns()
{
    if (!keepsMarks(dir_.path()))
        QSKIP("this file system keeps no extended attributes; each run then backs up the version it loaded");
    QVERIFY(!saveInNewRun(1));
    QVERIFY(!saveInNewRun(2));
    QCOMPARE(readAll(stateName_), withGold(original_, 2));
    QCOMPARE(readAll(backupName_), original_);

    const QByteArray rewritten = withGold(original_, 500);
    writeAll(stateName_, rewritten);  // in place: the file keeps this program's mark
    QVERIFY(!saveInNewRun(3));
    QCOMPARE(readAll(backupName_), rewritten);

    const QByteArray replaced = withGold(original_, 600);
    const QString other = dir_.filePath(QStringLiteral("emulator.tmp"));
    writeAll(other, replaced);
    QVERIFY(QFile::remove(stateName_) && QFile::rename(other, stateName_));
    QVERIFY(!saveInNewRun(4));
    QVERIFY(!saveInNewRun(5));
    QCOMPARE(readAll(backupName_), replaced);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

// Where times are kept in whole seconds a rewrite of the same size in the
// second of the load keeps the file's stamp; its bytes tell it apart.
void TestSaveSafety::sameSizeRewriteKeepingItsTimesIsSeen()
{
    Process process;
    FieldTexts texts;
    QVERIFY(!process.LoadState(bytesOf(stateName_), texts));
    const QByteArray name = QFile::encodeName(stateName_);
    struct stat before {};
    QCOMPARE(::stat(name.constData(), &before), 0);
    const QByteArray rewritten = withGold(original_, 4242);
    writeAll(stateName_, rewritten);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    QCOMPARE(stampOf(name.toStdString()), std::optional(process.loadedFile().version()));

    QVERIFY(process.loadedFile().changedOnDisk());
    texts["txtLevel(0)"] = "77";
    const auto error = process.SaveState(bytesOf(stateName_), texts, {}).refusal;
    QVERIFY(error);
    QCOMPARE(error->kind, ErrorKind::ChangedSinceLoad);
    QCOMPARE(readAll(stateName_), rewritten);
    QCOMPARE(filesIn(dir_.path()), QStringList{"slot.zs2"});
}

// A player's own second name for the savestate (ln FILE FILE.bak) already
// holds the version to keep: it stays, and nothing else is left.
void TestSaveSafety::backupThatIsAlreadyTheVersionIsKept()
{
    QCOMPARE(::link(QFile::encodeName(stateName_).constData(), QFile::encodeName(backupName_).constData()), 0);
    QVERIFY(!saveInNewRun(7));
    QCOMPARE(readAll(stateName_), withGold(original_, 7));
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"slot.zs2", "slot.zs2.bak"}));
}

// Hidden files that killed saves left go with the next save; one that a
// running save holds, and files of other names, stay.
void TestSaveSafety::leftoversOfKilledSavesGo()
{
    writeAll(dir_.filePath(QStringLiteral(".vantorra-Ab12Cd")), original_);        // an unnamed-less save's new file
    writeAll(dir_.filePath(QStringLiteral(".vantorra-0123456789ab")), original_);  // a save's old version
    writeAll(dir_.filePath(QStringLiteral(".vantorra-notes.txt")), "not a save's");
    const QString held = dir_.filePath(QStringLiteral(".vantorra-runningsave1"));
    writeAll(held, original_);
    const int running = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(running >= 0 && ::flock(running, LOCK_SH) == 0);

    QStringList staying{".vantorra-notes.txt", ".vantorra-runningsave1", "slot.zs2", "slot.zs2.bak"};
    if (runningAsRoot()) {  // in a shared folder another user's files are not this save's to remove
        const QString others = dir_.filePath(QStringLiteral(".vantorra-otherUser1"));
        writeAll(others, original_);
        QCOMPARE(::chown(QFile::encodeName(others).constData(), otherPlayer, otherPlayer), 0);
        staying.insert(1, QStringLiteral(".vantorra-otherUser1"));
    }

    QVERIFY(!saveInNewRun(8));
    ::close(running);
    QCOMPARE(filesIn(dir_.path()), staying);
}

void TestSaveSafety::accessListAndAttributesAreKept()
{
    const QString setfacl = QStandardPaths::findExecutable(QStringLiteral("setfacl"));
    const QString getfacl = QStandardPaths::findExecutable(QStringLiteral("getfacl"));
    if (setfacl.isEmpty() || getfacl.isEmpty())
        QSKIP("needs setfacl and getfacl (the acl package)");
    QVERIFY(QFile::setPermissions(stateName_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // A group that may only read, a user the list lets write, and a default
    // list on the folder that a new file there would inherit.
    if (QProcess::execute(setfacl, {"-m", "u:1234:rw,g::r", stateName_}) != 0 ||
        QProcess::execute(setfacl, {"-d", "-m", "u:4321:rwx", dir_.path()}) != 0)
        QSKIP("this file system keeps no access lists");
    const bool attributes = keepsMarks(dir_.path());
    if (attributes)
        QCOMPARE(::setxattr(QFile::encodeName(stateName_).constData(), "user.player", "Ann", 3, 0), 0);
    const QString before = commandOutput(getfacl, {"-cp", stateName_});
    QVERIFY(before.contains(QLatin1String("user:1234:rw-")));

    QVERIFY(!saveInNewRun(9));
    QCOMPARE(readAll(stateName_), withGold(original_, 9));
    QCOMPARE(commandOutput(getfacl, {"-cp", stateName_}), before);
    QCOMPARE(QFileInfo(stateName_).permissions(), QFileInfo(backupName_).permissions());
    if (attributes) {
        char value[8] = {};
        QCOMPARE(::getxattr(QFile::encodeName(stateName_).constData(), "user.player", value, sizeof value), ssize_t(3));
        QCOMPARE(QByteArray(value), QByteArray("Ann"));
    }
}

// File names are the system's bytes: one that is not UTF-8 is loaded,
// saved and backed up under its own bytes, and shown escaped.
void TestSaveSafety::nameThatIsNotUtf8()
{
    const std::string name = bytesOf(dir_.path()) + "/caf\xe9.zs2";
    QCOMPARE(::rename(bytesOf(stateName_).c_str(), name.c_str()), 0);
    Process process;
    FieldTexts texts;
    QVERIFY(!process.LoadState(name, texts));
    texts["txtGold"] = "11";
    QVERIFY(!process.SaveState(name, texts, {}).refusal);
    QCOMPARE(texts["txtGold"], std::string("11"));
    struct stat backup {};
    QCOMPARE(::stat((name + ".bak").c_str(), &backup), 0);

    QVERIFY(!process.LoadState(name, texts));
    QCOMPARE(::unlink(name.c_str()), 0);
    const auto error = process.SaveState(name, texts, {}).refusal;
    QVERIFY(error);
    QVERIFY2(error->message().find("caf\\xe9.zs2: ") != std::string::npos, error->message().c_str());
}

void TestSaveSafety::namesOfOpenStreamsAreRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the descriptor's own name") << "/proc/self/fd";
    QTest::newRow("through /dev/fd") << "/dev/fd";
    QTest::newRow("a link in the folder to it") << "link";
}

// /dev/stdin, /proc/self/fd/N: no file in a folder that a save could
// replace, and no folder a backup could go beside. Refused, naming why.
void TestSaveSafety::namesOfOpenStreamsAreRefused()
{
    QFETCH(QString, how);
    const int open = ::open(QFile::encodeName(stateName_).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(open >= 0);
    QString name = QStringLiteral("/proc/self/fd/%1").arg(open);
    if (how == QLatin1String("/dev/fd"))
        name = QStringLiteral("/dev/fd/%1").arg(open);
    if (how == QLatin1String("link")) {
        const QString link = dir_.filePath(QStringLiteral("stream.zs2"));
        QVERIFY(QFile::link(name, link));
        name = link;
    }
    Process process;
    FieldTexts texts;
    QVERIFY(!process.LoadState(bytesOf(name), texts));  // reading it is harmless
    texts["txtGold"] = "12";
    const auto error = process.SaveState(bytesOf(name), texts, {}).refusal;
    ::close(open);
    QVERIFY(error);
    QCOMPARE(error->kind, ErrorKind::NotInAFolder);
    QCOMPARE(readAll(stateName_), original_);
    QVERIFY(!QFileInfo::exists(name + QStringLiteral(".bak")));
    QVERIFY(!filesIn(dir_.path()).contains(QLatin1String("slot.zs2.bak")));
}

void TestSaveSafety::folderSwappedForALinkRedirectsNothing_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<bool>("exchange");
    const QList<QPair<SaveStep, const char *>> steps{{SaveStep::TempWrite, "new content written"},
                                                      {SaveStep::Recheck, "last check"},
                                                      {SaveStep::Commit, "commit"},
                                                      {SaveStep::BackupWrite, "backup"}};
    for (const auto &[step, name] : steps) {
        QTest::newRow(name) << step << true;
        QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(", no exchange"))) << step << false;
    }
}

// Root saves a player's savestate; the player swaps its folder for a link to
// a folder only root may enter, at each step. The save may go on in the
// folder it checked or refuse, but never touches the other folder.
void TestSaveSafety::folderSwappedForALinkRedirectsNothing()
{
    if (!runningAsRoot())
        QSKIP("needs root: the save that a swapped folder could redirect is root's");
    QFETCH(SaveStep, step);
    QFETCH(bool, exchange);
    const QString playerFolder = dir_.filePath(QStringLiteral("player"));
    const QString rootFolder = dir_.filePath(QStringLiteral("root-only"));
    QVERIFY(QDir().mkpath(playerFolder + QStringLiteral("/slots")) && QDir().mkdir(rootFolder));
    QVERIFY(QFile::setPermissions(rootFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeAll(rootFolder + QStringLiteral("/slot.zs2"), "root's own file");
    const QString name = playerFolder + QStringLiteral("/slots/slot.zs2");
    QVERIFY(QFile::rename(stateName_, name));
    for (const QString &path : {playerFolder, playerFolder + QStringLiteral("/slots"), name})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), player, player), 0);
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 04777), 0);

    Process process;
    FieldTexts texts;
    QVERIFY(!process.LoadState(bytesOf(name), texts));
    texts["txtGold"] = "13";
    process.setFaultInjector([&](SaveStep now) {
        if (now == step) {
            QFile::rename(playerFolder + QStringLiteral("/slots"), playerFolder + QStringLiteral("/real"));
            QFile::link(rootFolder, playerFolder + QStringLiteral("/slots"));
        }
        return now == SaveStep::Exchange && !exchange;
    });
    process.SaveState(bytesOf(name), texts, {}).refusal;

    QCOMPARE(filesIn(rootFolder), QStringList{"slot.zs2"});
    QCOMPARE(readAll(rootFolder + QStringLiteral("/slot.zs2")), QByteArray("root's own file"));
    const QStringList left = filesIn(playerFolder + QStringLiteral("/real"));
    QVERIFY2(left == QStringList{"slot.zs2"} || left == (QStringList{"slot.zs2", "slot.zs2.bak"}),
             qPrintable(left.join(u' ')));
}

void TestSaveSafety::refusedForAnotherUser_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << "read-only file" << "cannot be saved: permission denied; check its permissions";
    QTest::newRow("read-only folder") << "read-only folder"
                                      << "cannot be saved: a new file cannot be created in its folder: permission denied";
    QTest::newRow("another user's file in a sticky folder")
        << "sticky" << "cannot be saved: it belongs to another user, and its folder lets only a file's owner replace it";
    // Only root may set a security attribute: a new file without it could
    // be open to more than the old one was.
    QTest::newRow("an attribute the user cannot give") << "attribute"
                                                       << "cannot be saved: the new file cannot keep its access list and "
                                                          "extended attributes: permission denied";
}

// As a user other than root (run in a child that gives up root): what the
// system refuses is refused before anything is written or linked.
void TestSaveSafety::refusedForAnotherUser()
{
    if (!runningAsRoot())
        QSKIP("needs root to act as two other users");
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
    const QString folder = dir_.filePath(QStringLiteral("slots"));
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + QStringLiteral("/slot.zs2");
    QVERIFY(QFile::rename(stateName_, name));
    const QByteArray folderBytes = QFile::encodeName(folder), nameBytes = QFile::encodeName(name);
    QCOMPARE(::chown(folderBytes.constData(), player, player), 0);
    QCOMPARE(::chown(nameBytes.constData(), player, player), 0);
    QCOMPARE(::chmod(folderBytes.constData(), 0755), 0);
    QCOMPARE(::chmod(nameBytes.constData(), 0644), 0);
    uid_t user = player;
    if (kind == QLatin1String("read-only file")) {
        QCOMPARE(::chmod(nameBytes.constData(), 0444), 0);
    } else if (kind == QLatin1String("read-only folder")) {
        QCOMPARE(::chmod(folderBytes.constData(), 0555), 0);
    } else if (kind == QLatin1String("attribute")) {
        if (::setxattr(nameBytes.constData(), "security.vantorra-test", "1", 1, 0) != 0)
            QSKIP("this file system takes no security attributes");
    } else {
        QCOMPARE(::chown(folderBytes.constData(), 0, 0), 0);
        QCOMPARE(::chmod(folderBytes.constData(), 01777), 0);
        QCOMPARE(::chmod(nameBytes.constData(), 0666), 0);
        user = otherPlayer;
    }

    const QString result = saveAsUser(user, name);
    QVERIFY2(result.startsWith(reason), qPrintable(result));
    QCOMPARE(readAll(name), original_);
    QCOMPARE(filesIn(folder), QStringList{"slot.zs2"});
}

QTEST_GUILESS_MAIN(TestSaveSafety)
#include "tst_savesafety.moc"
