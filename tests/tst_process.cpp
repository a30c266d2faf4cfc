/*
 * Runs Process against real files in a temporary folder: a fixture savestate is written, loaded
 * into a map of box texts, edited there and saved, and the bytes on disk are compared with bytes
 * worked out here. The table in fieldRows() ties both directions together, as withRows() puts its
 * bytes into a state and rowTexts() gives the texts those bytes must show. A test that saves loads
 * first, with the same Process and the same map. Refusals are checked for what they leave alone as
 * much as for their wording: the file, the typed texts and the backup.
 */
#include "fixture.h"

#include "savestate/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace savestate;

// Lets QVariant carry FillGroups, which QTest::addColumn and QFETCH need for the tests that take
// their groups from a data row.
Q_DECLARE_METATYPE(savestate::FillGroups)

namespace {

// Every box with its offset written out independently of the field map, the
// bytes stored there and the text those bytes show.
struct FieldRow {
    // Key of the box in FieldTexts, and also the text shown when a check on this row fails.
    const char *box;
    qsizetype offset;
    QByteArray bytes;
    const char *text;
};

// The table is built on the first call and shared by reference from then on, so callers may loop
// over it freely.
const QList<FieldRow> &fieldRows()
{
    // Bytes are stored lowest first: 12 00 01 is 18 + 0 * 256 + 1 * 65536 = 65554. Rows holding a
    // zero byte pass their length, because QByteArray would otherwise end the literal at the first
    // zero and the row would cover too few bytes.
    static const QList<FieldRow> rows{
        {"txtPetals", 5849, QByteArray("\x12\x00\x01", 3), "65554"},
        {"txtJewel", 5852, QByteArray("\xFF\xFF\xFF"), "16777215"},
        {"txtGold", 5855, QByteArray("\x00\x00\x00", 3), "0"},
        {"txtCredit", 5858, QByteArray("\x7F\x96\x98"), "9999999"},
        {"txtHPL(0)", 23238, QByteArray("\x01\x02"), "513"},
        {"txtHPR(0)", 5704, QByteArray("\x03\x04"), "1027"},
        {"txtAttack(0)", 5714, QByteArray("\x00\x80", 2), "32768"},
        {"txtDefense(0)", 5716, QByteArray("\x05\x00", 2), "5"},
        {"txtMDEF(0)", 5718, QByteArray("\x06\x00", 2), "6"},
        {"txtEvade(0)", 5720, QByteArray("\x07\x00", 2), "7"},
        {"txtHit(0)", 5722, QByteArray("\x08\x00", 2), "8"},
        {"txtLevel(0)", 5731, QByteArray("\x09"), "9"},
        {"txtSkill", 5915, QByteArray("\x0A"), "10"},
        {"txtHPL(1)", 23412, QByteArray("\xFF\xFF"), "65535"},
        {"txtHPR(1)", 5778, QByteArray("\x0B\x00", 2), "11"},
        {"txtAttack(1)", 5788, QByteArray("\x0C\x00", 2), "12"},
        {"txtDefense(1)", 5790, QByteArray("\x0D\x00", 2), "13"},
        {"txtMDEF(1)", 5792, QByteArray("\x0E\x00", 2), "14"},
        {"txtEvade(1)", 5794, QByteArray("\x0F\x00", 2), "15"},
        {"txtHit(1)", 5796, QByteArray("\x10\x00", 2), "16"},
        {"txtLevel(1)", 5805, QByteArray("\xFE"), "254"},
    };
    return rows;
}

// Works on its own copy, so the caller's state stays as the original to compare with. Bytes are
// replaced by the same number of bytes, which keeps later offsets valid; the last field ends at
// 23414, so the state must be at least that long.
QByteArray withRows(QByteArray state)
{
    for (const FieldRow &row : fieldRows())
        state.replace(row.offset, row.bytes.size(), row.bytes);
    return state;
}

// Holds the rows' boxes and nothing more, so comparing a loaded map with it also catches a box
// that is missing or extra.
FieldTexts rowTexts()
{
    FieldTexts texts;
    for (const FieldRow &row : fieldRows())
        texts[row.box] = row.text;
    return texts;
}

// The effective user decides file access, and root passes permission checks that would stop
// another user.
bool runningAsRoot() { return ::geteuid() == 0; }

// Follows links, so it gives the inode of the file a link leads to. Failure ends the run through
// qFatal, since QVERIFY returns without a value and cannot be used in a function that returns one.
ino_t inodeOf(const QString &fileName)
{
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(fileName));
    return status.st_ino;
}

}  // namespace

// Qt Test calls the private slots in the order declared, with init() and cleanup() around each
// test row. A slot ending in _data is not a test but fills the table for the slot of the same
// name.
class TestProcess : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run and is deleted with this object; between tests only its
    // contents go.
    QTemporaryDir dir_;
    // Path set afresh by init(). No file exists there until a test writes one, or puts a link
    // there.
    QString stateName_;

    // Writes a fixture savestate and loads it; returns the loaded texts.
    FieldTexts loadFixture(Process &process, const QByteArray &state)
    {
        writeAll(stateName_, state);
        FieldTexts texts;
        // An error here means the fixture is unusable, not that a test found something, so the run
        // stops instead of going on with empty texts.
        const auto error = process.LoadState(bytesOf(stateName_), texts);
        if (error)
            qFatal("fixture did not load: %s", error->message().c_str());
        return texts;
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void loadShowsEveryFieldFromItsOffset();
    void saveWritesEveryBoxToItsOffsetAndNothingElse();
    void saveThatChangesNoByteWritesNothing_data();
    void saveThatChangesNoByteWritesNothing();
    void saveRefreshesTextsFromTheFile();
    void fillGroupsWriteOnlyTheirRanges_data();
    void fillGroupsWriteOnlyTheirRanges();
    void refusedValueLeavesFileAndBackupUntouched_data();
    void refusedValueLeavesFileAndBackupUntouched();
    void notASavestateIsRefused_data();
    void notASavestateIsRefused();
    void backupHoldsTheFileAsItWasBeforeEditingBegan();
    void backupReplacesALinkInsteadOfWritingThroughIt();
    void saveFollowsALinkAndKeepsPermissions();
    void folderInTheWayOfTheBackupIsNamed();
    void versionKeptWholeIsTheVersionLoaded();
    void readOnlyFileIsRefused();
    void emptyFileNameDoesNothing();
};

void TestProcess::init()
{
    QVERIFY(dir_.isValid());
    stateName_ = dir_.filePath(QStringLiteral("game.zs1"));
}

void TestProcess::cleanup()
{
    // A .bak left by one test would break another, such as those that require that no backup
    // exists after a refusal.
    emptyFolder(dir_.path());
}

void TestProcess::loadShowsEveryFieldFromItsOffset()
{
    Process process;
    // The whole map is compared, not box by box.
    const FieldTexts texts = loadFixture(process, withRows(fixtureState()));
    QCOMPARE(texts, rowTexts());

    // Loading another file replaces every text.
    const FieldTexts again = loadFixture(process, fixtureState());
    // Works only while the plain fixture shows a different text from the table in every box; a
    // text left over from the first load would equal its row.
    for (const FieldRow &row : fieldRows())
        QVERIFY2(again[row.box] != row.text, row.box);
}

void TestProcess::saveWritesEveryBoxToItsOffsetAndNothingElse()
{
    Process process;
    const QByteArray original = fixtureState();
    FieldTexts texts = loadFixture(process, original);
    // Replaces the loaded texts altogether, so the bytes written can only come from the table.
    texts = rowTexts();
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, {}).refusal);
    // Comparing the complete file also catches a byte written next to a field or a change of size.
    QCOMPARE(readAll(stateName_), withRows(original));
}

void TestProcess::saveThatChangesNoByteWritesNothing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<FillGroups>("groups");
    QTest::newRow("no edits") << QString() << QString() << FillGroups();
    QTest::newRow("a box set to its own value") << "txtHPL(1)" << "65535" << FillGroups();
    // The test puts 255 into the two weapon bytes at 12013 beforehand, so this fill asks for a
    // change and still alters no byte.
    QTest::newRow("a fill that is already there") << QString() << QString() << FillGroups(FillGroup::Weapons);
}

void TestProcess::saveThatChangesNoByteWritesNothing()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(FillGroups, groups);
    Process process;
    QByteArray original = withRows(fixtureState(300'000));
    // Makes the weapons fill already present in the file for all three rows, which keeps the
    // expected content the same for each.
    original.replace(12013, 2, "\xFF\xFF");
    FieldTexts texts = loadFixture(process, original);
    if (!box.isEmpty())
        texts[box.toStdString()] = text.toStdString();
    // Taken after the load and just before the save, so that only what the save does can show as a
    // difference.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(stateName_).constData(), &before), 0);

    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, groups).refusal);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(stateName_).constData(), &after), 0);
    // A new inode would mean the file was replaced by an equal one. The modification time would
    // give away a write of equal bytes, and the change time even a touched permission or
    // attribute.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    QCOMPARE(readAll(stateName_), original);
    // Hidden names are listed too, so a leftover temporary file would show as well as a backup.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"game.zs1"});
    QCOMPARE(texts, rowTexts());
}

void TestProcess::saveRefreshesTextsFromTheFile()
{
    Process process;
    FieldTexts texts = loadFixture(process, fixtureState());
    // Texts that are accepted but not kept as typed: 2.5 is stored as 2, -5 wraps to 65536 - 5 =
    // 65531, "1 2abc" is read as 12 with the blank skipped and the letters ending the number, and
    // an empty box counts as 0. After the save the map must show the stored values.
    texts["txtLevel(1)"] = "2.5";
    texts["txtHPL(1)"] = "-5";
    texts["txtGold"] = "1 2abc";
    texts["txtPetals"] = "";
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, {}).refusal);
    QCOMPARE(texts["txtLevel(1)"], std::string("2"));
    QCOMPARE(texts["txtHPL(1)"], std::string("65531"));
    QCOMPARE(texts["txtGold"], std::string("12"));
    QCOMPARE(texts["txtPetals"], std::string("0"));
    // 65531 is 0xFFFB, stored low byte first.
    QCOMPARE(readAll(stateName_).mid(23412, 2), QByteArray("\xFB\xFF"));
}

void TestProcess::fillGroupsWriteOnlyTheirRanges_data()
{
    QTest::addColumn<FillGroups>("groups");
    QTest::addColumn<QList<int>>("ranges");  // first offset, byte count, value; repeated
    // Items take two runs: 44 bytes of 99, then 26 bytes that hold 13 words of 9999. The ranges do
    // not overlap, though ingredients end at 12071 right before items begin at 12072, so a count
    // wrong by one would spill into the neighbour.
    const QList<int> formulas{11883, 5, 255}, special{11893, 3, 255}, ingredients{12050, 22, 99},
        weapons{12013, 2, 255}, items{12072, 44, 99, 12586, 26, -9999};
    QTest::newRow("formulas") << FillGroups(FillGroup::Formulas) << formulas;
    QTest::newRow("special") << FillGroups(FillGroup::Special) << special;
    QTest::newRow("ingredients") << FillGroups(FillGroup::Ingredients) << ingredients;
    QTest::newRow("weapons") << FillGroups(FillGroup::Weapons) << weapons;
    QTest::newRow("items") << FillGroups(FillGroup::Items) << items;
    // Because the ranges are disjoint, the order in which they are joined does not matter.
    QTest::newRow("all") << *parseFillGroups(std::vector<std::string>{"all"}) << formulas + special + ingredients + weapons + items;
}

void TestProcess::fillGroupsWriteOnlyTheirRanges()
{
    QFETCH(FillGroups, groups);
    QFETCH(QList<int>, ranges);
    Process process;
    const QByteArray original = fixtureState();
    FieldTexts texts = loadFixture(process, original);
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, groups).refusal);

    // Starts from the untouched original, so any byte outside the listed ranges that the save
    // changes makes the comparison fail.
    QByteArray expected = original;
    for (qsizetype i = 0; i < ranges.size(); i += 3) {
        const int first = ranges[i], count = ranges[i + 1], value = ranges[i + 2];
        for (int k = 0; k < count; ++k) {
            // -9999 marks a run of little-endian words of 9999: 0x0F, 0x27.
            expected[first + k] = value == -9999 ? char(k % 2 == 0 ? 0x0F : 0x27) : char(value);
        }
    }
    QCOMPARE(readAll(stateName_), expected);
}

void TestProcess::refusedValueLeavesFileAndBackupUntouched_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Single-byte boxes accept 0 to 255, while wider ones also accept negatives down to -256. The
    // bounds are tried one step outside: 256, 65536, 16777216 and -257.
    QTest::newRow("first byte field") << "txtLevel(0)" << "256" << "txtLevel(0): 256 is not between 0 and 255";
    QTest::newRow("last byte field") << "txtLevel(1)" << "256" << "txtLevel(1): 256 is not between 0 and 255";
    // The limit applies to the rounded value, here 256, but the message quotes what was typed.
    // Likewise -0.6 below becomes -1 and is refused, not taken as 0.
    QTest::newRow("rounds up out of range") << "txtSkill" << "255.5" << "txtSkill: 255.5 is not between 0 and 255";
    QTest::newRow("negative byte") << "txtSkill" << "-0.6" << "txtSkill: -0.6 is not between 0 and 255";
    QTest::newRow("word too large") << "txtHit(1)" << "65536" << "txtHit(1): 65536 is not between -256 and 65,535";
    QTest::newRow("word too small") << "txtHPL(0)" << "-257" << "txtHPL(0): -257 is not between -256 and 65,535";
    QTest::newRow("triple too large") << "txtCredit" << "16777216"
                                      << "txtCredit: 16777216 is not between -256 and 16,777,215";
    // 1E999 is beyond the range of a double, so it must end as an ordinary refusal that names the
    // box.
    QTest::newRow("too large to read") << "txtGold" << "1E999" << "txtGold: 1E999 is not between -256 and 16,777,215";
    QTest::newRow("line feed shown escaped") << "txtLevel(0)" << "3\n00" << "txtLevel(0): 3\\n00 is not between 0 and 255";
}

void TestProcess::refusedValueLeavesFileAndBackupUntouched()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Process process;
    const QByteArray original = fixtureState();
    FieldTexts texts = loadFixture(process, original);
    texts["txtGold"] = "777";  // a valid edit that must not land either
    // Comes after the valid edit on purpose: in the row about txtGold itself it overwrites 777,
    // and in the others both edits stand side by side.
    texts[box.toStdString()] = text.toStdString();
    const FieldTexts typed = texts;

    // Fills are requested too, so a save that applied them before checking the boxes would be
    // caught by the file comparison.
    const auto error = process.SaveState(bytesOf(stateName_), texts, *parseFillGroups(std::vector<std::string>{"all"})).refusal;
    QVERIFY(error);
    QCOMPARE(qs(error->box), box);
    QCOMPARE(qs(error->message()), message);
    // What was typed must survive a refusal, so that it can be corrected and saved again.
    QCOMPARE(texts, typed);
    QCOMPARE(readAll(stateName_), original);
    QVERIFY(!QFile::exists(stateName_ + QStringLiteral(".bak")));
}

void TestProcess::notASavestateIsRefused_data()
{
    // Supplies the kind and reason columns fetched by the test.
    addOddFileRows();
}

void TestProcess::notASavestateIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString name = dir_.filePath(QStringLiteral("odd.zs1"));
    makeOddFile(kind, name);
    // isFile() looks through a link, hence the second condition. For anything but a plain file the
    // content stays empty and the later comparison is skipped.
    const QByteArray content = QFileInfo(name).isFile() && !QFileInfo(name).isSymLink() ? readAll(name) : QByteArray();
    // The one kind that loads: a file without the header can be read, but saving into it is still
    // refused until consent is given.
    const bool loads = kind == QLatin1String("no header");

    Process process;
    FieldTexts texts;
    texts["txtGold"] = "typed";
    const FieldTexts typed = texts;
    const auto loadError = process.LoadState(bytesOf(name), texts);
    QCOMPARE(bool(loadError), !loads);
    if (loadError) {
        QCOMPARE(qs(loadError->fileName), name);
        QVERIFY2(qs(loadError->reason()).startsWith(reason), loadError->reason().c_str());
        QCOMPARE(texts, typed);
        // After a failed load the Process must hold no file, and the texts on screen are not
        // cleared.
        QVERIFY(!process.loadedFile().isLoaded());
    } else {
        QVERIFY(texts != typed);
        QVERIFY(!process.loadedFile().looksLikeSavestate());
    }
    texts["txtGold"] = "5";
    const FieldTexts before = texts;

    // The save has to refuse by itself for the same reason, even where the load has already done
    // so.
    const auto saveError = process.SaveState(bytesOf(name), texts, *parseFillGroups(std::vector<std::string>{"all"})).refusal;
    QVERIFY(saveError);
    QVERIFY2(qs(saveError->reason()).startsWith(reason), saveError->reason().c_str());
    QCOMPARE(texts, before);
    // Saving to a missing name must not create the file.
    QCOMPARE(QFileInfo::exists(name), kind != QLatin1String("missing"));
    if (!content.isEmpty())
        QCOMPARE(readAll(name), content);
    QVERIFY(!QFileInfo::exists(name + QStringLiteral(".bak")));

    // Asked to, a save writes into a file without the header.
    if (loads) {
        // The texts still hold the 5 set above, so the three bytes at 5855 become 05 00 00 and the
        // backup gets the content from before this first real write.
        SaveConsent consent;
        consent.writeNonSavestate = true;
        QVERIFY(!process.SaveState(bytesOf(name), texts, {}, consent).refusal);
        QCOMPARE(readAll(name).mid(5855, 3), QByteArray("\x05\x00\x00", 3));
        QCOMPARE(readAll(name + QStringLiteral(".bak")), content);
    }
}

void TestProcess::backupHoldsTheFileAsItWasBeforeEditingBegan()
{
    Process process;
    const QByteArray original = fixtureState();
    const QString backupName = stateName_ + QStringLiteral(".bak");
    // A backup from earlier is in place, to show that the first save replaces it.
    writeAll(backupName, "an older backup");
    writeAll(stateName_, original);
    // Group read is set explicitly, so that a new file made with default permissions could be told
    // from one that took over those of the old.
    QVERIFY(QFile::setPermissions(stateName_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // Must be read before the save, which puts another file under this name.
    const auto originalInode = inodeOf(stateName_);
    FieldTexts texts;
    QVERIFY(!process.LoadState(bytesOf(stateName_), texts));

    texts["txtGold"] = "1";
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, {}).refusal);
    QCOMPARE(readAll(backupName), original);
    // The old file itself became the backup: no second copy was written.
    QCOMPARE(inodeOf(backupName), originalInode);
    QCOMPARE(QFileInfo(backupName).permissions(), QFileInfo(stateName_).permissions());

    const QByteArray afterFirstSave = readAll(stateName_);
    texts["txtGold"] = "2";
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, {}).refusal);
    // The second save belongs to the same editing, so the backup stays at the version first loaded
    // and does not move on to the result of the first save.
    QCOMPARE(readAll(backupName), original);

    // A new load of this program's own write keeps the backup too, where
    // the file system keeps the mark that tells it.
    const QByteArray afterSecondSave = readAll(stateName_);
    QVERIFY(afterSecondSave != afterFirstSave);
    QVERIFY(!process.LoadState(bytesOf(stateName_), texts));
    texts["txtGold"] = "3";
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, {}).refusal);
    // Without marks the new load cannot tell the file from a foreign one, so editing begins anew
    // and the backup becomes the version just loaded.
    QCOMPARE(readAll(backupName), keepsMarks(dir_.path()) ? original : afterSecondSave);
}

void TestProcess::backupReplacesALinkInsteadOfWritingThroughIt()
{
    Process process;
    const QString elsewhere = dir_.filePath(QStringLiteral("precious.txt"));
    writeAll(elsewhere, "not to be overwritten");
    const QString backupName = stateName_ + QStringLiteral(".bak");
    // The backup's name is a link to the other file, so opening it for writing would overwrite
    // that file's content.
    QVERIFY(QFile::link(elsewhere, backupName));

    FieldTexts texts = loadFixture(process, fixtureState());
    texts["txtGold"] = "1";
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, {}).refusal);
    QCOMPARE(readAll(elsewhere), QByteArray("not to be overwritten"));
    QVERIFY(!QFileInfo(backupName).isSymLink());
    QCOMPARE(readAll(backupName), fixtureState());
}

void TestProcess::saveFollowsALinkAndKeepsPermissions()
{
    // The savestate lies in a subfolder and the link to it outside, so the test can tell beside
    // which of the two new files appear.
    const QString target = dir_.filePath(QStringLiteral("slots/real.zs1"));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    writeAll(target, fixtureState());
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(target, permissions));
    QVERIFY(QFile::link(target, stateName_));

    Process process;
    FieldTexts texts;
    QVERIFY(!process.LoadState(bytesOf(stateName_), texts));
    texts["txtLevel(0)"] = "42";
    QVERIFY(!process.SaveState(bytesOf(stateName_), texts, {}).refusal);

    QVERIFY(QFileInfo(stateName_).isSymLink());
    QCOMPARE(readAll(target).at(5731), char(42));
    // The mask drops Qt's ReadUser, WriteUser and ExeUser bits, which describe the rights of
    // whoever runs the test. Owner, group and other bits remain: 0x6044 here.
    QCOMPARE(QFileInfo(target).permissions() & 0xF0FF, permissions);
    // No backup and no temporary file may be left beside the target.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"real.zs1"});
}

// A folder in the way of FILE.bak is named as the cause, whatever the
// system calls it; the file is as it was.
void TestProcess::folderInTheWayOfTheBackupIsNamed()
{
    Process process;
    FieldTexts texts = loadFixture(process, fixtureState());
    QVERIFY(QDir().mkdir(stateName_ + QStringLiteral(".bak")));
    const QByteArray before = readAll(stateName_);
    texts["txtGold"] = "5";
    const SaveResult saved = process.SaveState(bytesOf(stateName_), texts, FillGroups());
    QVERIFY(saved.refusal);
    // The savestate is given with its full path but the backup by its bare name, and the message
    // has to say that nothing was changed.
    QCOMPARE(qs(saved.refusal->message()),
             QStringLiteral("%1: cannot be saved: the backup game.zs1.bak cannot be made: a folder of that name is in "
                            "the way; the file was left as it was")
                 .arg(stateName_));
    QCOMPARE(readAll(stateName_), before);
}

// The bytes kept for writing a vanished savestate again are the version
// loaded: a rest rewritten since, at the same size and under the same head,
// is not taken for it, so no mix of the two is ever written.
void TestProcess::versionKeptWholeIsTheVersionLoaded()
{
    Process process;
    const QByteArray loaded = fixtureState();
    loadFixture(process, loaded);
    QByteArray rewritten = loaded;
    // XOR with a value other than zero is sure to change the byte, while the size and the head
    // stay the same, so only a look at the rest can show the difference.
    rewritten[rewritten.size() - 1] = char(rewritten.back() ^ 0x5a);
    QTest::qWait(20);  // a new modification time, where the file system keeps whole milliseconds
    writeAll(stateName_, rewritten);
    process.keepVersionWhole();
    QVERIFY(!process.canWriteAgain());

    // Counterpart to the refusal above: with the loaded bytes unchanged on disk, the version can
    // be kept whole.
    loadFixture(process, loaded);
    process.keepVersionWhole();
    QVERIFY(process.canWriteAgain());
}

void TestProcess::readOnlyFileIsRefused()
{
    if (runningAsRoot())
        QSKIP("root may write any file, so a read-only savestate cannot refuse it here");
    Process process;
    const QByteArray original = fixtureState();
    FieldTexts texts = loadFixture(process, original);
    // Set only after loading, since loadFixture() has to write the file. The folder stays
    // writable, so replacing the file by a rename would be possible; the refusal has to come from
    // the file's own permissions.
    QVERIFY(QFile::setPermissions(stateName_, QFile::ReadOwner));
    texts["txtGold"] = "5";
    const auto error = process.SaveState(bytesOf(stateName_), texts, {}).refusal;
    QVERIFY(error);
    QCOMPARE(qs(error->reason()), QStringLiteral("cannot be saved: permission denied; check its permissions"));
    QCOMPARE(readAll(stateName_), original);
}

void TestProcess::emptyFileNameDoesNothing()
{
    Process process;
    FieldTexts texts;
    texts["txtGold"] = "kept";
    // An empty name counts as nothing to do: neither call reports an error, even with fills
    // requested, and the text in the map stays.
    QVERIFY(!process.LoadState(bytesOf(QString()), texts));
    QVERIFY(!process.SaveState(bytesOf(QString()), texts, *parseFillGroups(std::vector<std::string>{"all"})).refusal);
    QCOMPARE(texts["txtGold"], std::string("kept"));
}

// Provides main() with a QCoreApplication, so the tests run without a display. The .moc included
// after it is needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
