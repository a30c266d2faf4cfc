// What a save keeps safe beyond the bytes it writes: the emulator's version
// in the backup across runs, the file's permissions and attributes, the
// folder it was checked in, and the files of other users.
#include "faultysystem.h"
#include "fixture.h"

#include "savestate/posix/attributes.h"
#include "savestate/saveplan.h"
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
// runs as user (in the given extra group, if any); returns what the save
// reported: "" for a plain success, the refusal's reason, or "saved, but "
// and the warnings.
QString saveAsUser(uid_t user, const QString &fileName, gid_t extraGroup = 0)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        qFatal("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string result;
        if (::setgroups(extraGroup ? 1 : 0, &extraGroup) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
            result = "cannot become the other user";
        } else {
            Process process;
            FieldTexts texts;
            if (const auto error = process.LoadState(bytesOf(fileName), texts)) {
                result = error->reason();
            } else {
                texts["txtLevel(0)"] = "77";
                const SaveResult saved = process.SaveState(bytesOf(fileName), texts, {});
                if (saved.refusal)
                    result = saved.refusal->reason();
                for (const StateError &warning : saved.warnings)
                    result += "saved, but " + warning.reason();
            }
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
    void markHoldsOnAnotherDevice();
    void markThatCannotBeStoredIsSaid();
    void fileWithTwoNamesStaysOneFile();
    void vanishingAttributeKeepsTheRest();
    void asAnotherUser_data();
    void asAnotherUser();
    void accessListAndAttributesAreKept();
    void nameThatIsNotUtf8();
    void namesOfOpenStreamsAreRefused_data();
    void namesOfOpenStreamsAreRefused();
    void folderSwappedForALinkRedirectsNothing_data();
    void folderSwappedForALinkRedirectsNothing();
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

// Hidden files that killed saves left: a file a save never finished and a
// file this program wrote go with the next save; another savestate's old
// version, one that a running save holds, and files of other names stay.
void TestSaveSafety::leftoversOfKilledSavesGo()
{
    const auto hidden = [](const char *token, HiddenName::Role role, const char *of) {
        return QString::fromStdString(HiddenName::of(token, role, of).text());
    };
    writeAll(dir_.filePath(hidden("0123456789ab", HiddenName::Unfinished, "slot.zs2")), original_.left(5000));
    const QString ownWrite = dir_.filePath(hidden("abcdefghijkl", HiddenName::NewContent, "slot.zs2"));
    writeAll(ownWrite, withGold(original_, 3));
    if (keepsMarks(dir_.path())) {
        const int file = ::open(QFile::encodeName(ownWrite).constData(), O_RDONLY | O_CLOEXEC);
        struct stat facts {};
        QVERIFY(file >= 0 && ::fstat(file, &facts) == 0);
        const QByteArray written = withGold(original_, 3).left(23414);
        const EditorMark mark{facts.st_size, facts.st_mtim.tv_sec * 1'000'000'000 + facts.st_mtim.tv_nsec,
                              hashOf(spanOf(written)), "abcdefghijkl"};
        QCOMPARE(posix::writeMark(file, mark), 0);
        ::close(file);
    } else {
        QVERIFY(QFile::remove(ownWrite));
    }
    const QString otherSlots = hidden("0123456789ab", HiddenName::OldVersion, "slot.zs3");
    writeAll(dir_.filePath(otherSlots), original_);
    writeAll(dir_.filePath(QStringLiteral(".vantorra-settings")), "a player's own file");
    writeAll(dir_.filePath(QStringLiteral(".vantorra-Ab12Cd")), "a player's own file");
    const QString held = hidden("runningsave1", HiddenName::NewContent, "slot.zs2");
    writeAll(dir_.filePath(held), original_.left(100));
    const int running = ::open(QFile::encodeName(dir_.filePath(held)).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(running >= 0 && ::flock(running, LOCK_SH) == 0);

    QStringList staying{otherSlots, held, ".vantorra-Ab12Cd", ".vantorra-settings", "slot.zs2", "slot.zs2.bak"};
    if (runningAsRoot()) {  // in a shared folder another user's files are not this save's to remove
        const QString others = hidden("otheruser123", HiddenName::Unfinished, "slot.zs2");
        writeAll(dir_.filePath(others), original_);
        QCOMPARE(::chown(QFile::encodeName(dir_.filePath(others)).constData(), otherPlayer, otherPlayer), 0);
        staying << others;
    }
    staying.sort();

    QVERIFY(!saveInNewRun(8));
    ::close(running);
    QCOMPARE(filesIn(dir_.path()), staying);
    QCOMPARE(readAll(backupName_), original_);
}

// The mark names no device: the same disk mounted from another device
// still knows the editor's last write, and the emulator's version stays the
// backup.
void TestSaveSafety::markHoldsOnAnotherDevice()
{
    if (!keepsMarks(dir_.path()))
        QSKIP("this file system keeps no extended attributes");
    QVERIFY(!saveInNewRun(1));
    FaultySystem remounted;
    remounted.deviceShift = 7;
    const posix::SystemOverride override(remounted);
    QVERIFY(!saveInNewRun(2));
    QCOMPARE(readAll(stateName_), withGold(original_, 2));
    QCOMPARE(readAll(backupName_), original_);
}

// A mark that cannot be stored is said, and the next run backs the write up
// as it would any other version.
void TestSaveSafety::markThatCannotBeStoredIsSaid()
{
    if (!keepsMarks(dir_.path()))
        QSKIP("this file system keeps no extended attributes");
    FaultySystem full;
    FaultySystem::Fault mark(Call::SetAttribute);
    mark.error = ENOSPC;
    full.add(mark);
    {
        const posix::SystemOverride override(full);
        Process process;
        FieldTexts texts;
        QVERIFY(!process.LoadState(bytesOf(stateName_), texts));
        texts["txtGold"] = "1";
        const SaveResult result = process.SaveState(bytesOf(stateName_), texts, {});
        QVERIFY(!result.refusal);
        QCOMPARE(result.warnings.size(), std::size_t(1));
        QCOMPARE(result.warnings[0].kind, ErrorKind::MarkNotWritten);
    }
    QVERIFY(!saveInNewRun(2));
    QCOMPARE(readAll(backupName_), withGold(original_, 1));
}

// A second name of the savestate (ln FILE OTHER) sees the edit: the file
// itself is written, its backup copied first.
void TestSaveSafety::fileWithTwoNamesStaysOneFile()
{
    const QString other = dir_.filePath(QStringLiteral("other.zs2"));
    QCOMPARE(::link(QFile::encodeName(stateName_).constData(), QFile::encodeName(other).constData()), 0);
    QVERIFY(!saveInNewRun(21));
    QCOMPARE(readAll(other), withGold(original_, 21));
    struct stat one {}, two {};
    QCOMPARE(::stat(QFile::encodeName(other).constData(), &one), 0);
    QCOMPARE(::stat(QFile::encodeName(stateName_).constData(), &two), 0);
    QCOMPARE(one.st_ino, two.st_ino);
    QCOMPARE(readAll(backupName_), original_);
    QCOMPARE(filesIn(dir_.path()), (QStringList{"other.zs2", "slot.zs2", "slot.zs2.bak"}));
}

// An extended attribute that vanishes while the new file is given the old
// one's (a desktop indexer at work) does not stop the rest from being kept.
void TestSaveSafety::vanishingAttributeKeepsTheRest()
{
    if (!keepsMarks(dir_.path()))
        QSKIP("this file system keeps no extended attributes");
    const QByteArray name = QFile::encodeName(stateName_);
    QCOMPARE(::setxattr(name.constData(), "user.first", "1", 1, 0), 0);
    QCOMPARE(::setxattr(name.constData(), "user.second", "2", 1, 0), 0);
    FaultySystem indexer;
    // The first read of an attribute is the save asking for its own mark;
    // the next is the first attribute being copied: gone, as if removed.
    FaultySystem::Fault vanish(Call::GetAttribute, 2);
    vanish.error = ENODATA;
    indexer.add(vanish);
    {
        const posix::SystemOverride override(indexer);
        const auto error = saveInNewRun(22);
        QVERIFY2(!error, error ? error->message().c_str() : "");
    }
    char value[4] = {};
    QCOMPARE(::getxattr(name.constData(), "user.second", value, sizeof value), ssize_t(1));
    QCOMPARE(value[0], '2');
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
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("exchange");
    const QList<std::tuple<Call, int, const char *>> points{{Call::CreateNewFile, 1, "new file created"},
                                                           {Call::Write, 1, "new content written"},
                                                           {Call::Link, 1, "new file named"},
                                                           {Call::Exchange, 1, "commit"},
                                                           {Call::Rename, 1, "backup"}};
    for (const auto &[call, nth, name] : points) {
        QTest::newRow(name) << int(call) << nth << true;
        if (call != Call::Exchange)
            QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(", no exchange"))) << int(call) << nth << false;
    }
    QTest::newRow("last check, no exchange") << int(Call::StatEntry) << 1 << false;
    QTest::newRow("commit, no exchange") << int(Call::Rename) << 1 << false;
    QTest::newRow("backup, no exchange") << int(Call::Rename) << 2 << false;
}

// Root saves a player's savestate; the player swaps its folder for a link to
// a folder only root may enter, at each step. The save goes on in the
// folder it checked, and never touches the other folder.
void TestSaveSafety::folderSwappedForALinkRedirectsNothing()
{
    if (!runningAsRoot())
        QSKIP("needs root: the save that a swapped folder could redirect is root's");
    QFETCH(int, call);
    QFETCH(int, nth);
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
    FaultySystem system;
    system.lacksExchange = !exchange;
    bool swapped = false;
    FaultySystem::Fault swap(Call(call), nth);
    swap.before = [&] {
        swapped = QFile::rename(playerFolder + QStringLiteral("/slots"), playerFolder + QStringLiteral("/real")) &&
                  QFile::link(rootFolder, playerFolder + QStringLiteral("/slots"));
    };
    system.add(swap);
    SaveResult result;
    {
        const posix::SystemOverride override(system);
        result = process.SaveState(bytesOf(name), texts, {});
    }
    QVERIFY2(swapped, "the folder was not swapped at that step");
    QVERIFY2(!result.refusal, result.refusal ? result.refusal->message().c_str() : "");
    QVERIFY(result.written);

    QCOMPARE(filesIn(rootFolder), QStringList{"slot.zs2"});
    QCOMPARE(readAll(rootFolder + QStringLiteral("/slot.zs2")), QByteArray("root's own file"));
    QCOMPARE(filesIn(playerFolder + QStringLiteral("/real")), (QStringList{"slot.zs2", "slot.zs2.bak"}));
    QCOMPARE(readAll(playerFolder + QStringLiteral("/real/slot.zs2")), withGold(original_, 13));
}

void TestSaveSafety::asAnotherUser_data()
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
    // Saved: a group member's save keeps the owner and group by writing the
    // file itself; a folder that may be written but not read cannot be
    // synced, and the system keeps it as it keeps any.
    QTest::newRow("a group member's file") << "group member" << "";
    QTest::newRow("a folder that cannot be read") << "unreadable folder" << "";
}

// As a user other than root (run in a child that gives up root): what the
// system refuses is refused before anything is written or linked; what it
// allows is saved, keeping the file's owner, group and mode.
void TestSaveSafety::asAnotherUser()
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
    gid_t extraGroup = 0;
    constexpr gid_t sharedGroup = 4005;
    if (kind == QLatin1String("read-only file")) {
        QCOMPARE(::chmod(nameBytes.constData(), 0444), 0);
    } else if (kind == QLatin1String("read-only folder")) {
        QCOMPARE(::chmod(folderBytes.constData(), 0555), 0);
    } else if (kind == QLatin1String("attribute")) {
        if (::setxattr(nameBytes.constData(), "security.vantorra-test", "1", 1, 0) != 0)
            QSKIP("this file system takes no security attributes");
    } else if (kind == QLatin1String("group member")) {
        QCOMPARE(::chown(folderBytes.constData(), player, sharedGroup), 0);
        QCOMPARE(::chown(nameBytes.constData(), player, sharedGroup), 0);
        QCOMPARE(::chmod(folderBytes.constData(), 0775), 0);
        QCOMPARE(::chmod(nameBytes.constData(), 0660), 0);
        user = otherPlayer;
        extraGroup = sharedGroup;
    } else if (kind == QLatin1String("unreadable folder")) {
        QCOMPARE(::chmod(folderBytes.constData(), 0333), 0);
    } else {
        QCOMPARE(::chown(folderBytes.constData(), 0, 0), 0);
        QCOMPARE(::chmod(folderBytes.constData(), 01777), 0);
        QCOMPARE(::chmod(nameBytes.constData(), 0666), 0);
        user = otherPlayer;
    }
    struct stat before {};
    QCOMPARE(::stat(nameBytes.constData(), &before), 0);

    const QString result = saveAsUser(user, name, extraGroup);
    QCOMPARE(::chmod(folderBytes.constData(), 0755), 0);
    if (!reason.isEmpty()) {
        QVERIFY2(result.startsWith(reason), qPrintable(result));
        QCOMPARE(readAll(name), original_);
        QCOMPARE(filesIn(folder), QStringList{"slot.zs2"});
        return;
    }
    QCOMPARE(result, QString());
    QByteArray edited = original_;
    edited[5731] = char(77);
    QCOMPARE(readAll(name), edited);
    QCOMPARE(readAll(name + QStringLiteral(".bak")), original_);
    QCOMPARE(filesIn(folder), (QStringList{"slot.zs2", "slot.zs2.bak"}));
    struct stat after {};
    QCOMPARE(::stat(nameBytes.constData(), &after), 0);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
}

QTEST_GUILESS_MAIN(TestSaveSafety)
#include "tst_savesafety.moc"
