// The conversation of Load, Save, Reload and a change by another program,
// driven without a window: each command in each state of the file, with
// each answer, and what was asked, told, shown and written.
#include "fixture.h"

#include "conversation/conversation.h"
#include "form/form.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A window that answers from the test and remembers what it was given.
class RecordingWindow : public conversation::Window {
public:
    // One answer serves whatever is asked, so a test that needs Yes to one question and No to
    // another has to change it between commands.
    bool answerYes = false;
    std::string fileToChoose;
    std::vector<std::string> questions, told, focused, watched;
    int filesChosen = 0;
    // These are the boxes themselves: a test edits by writing here, and showFileTexts overwrites
    // them, so reading an element after a command tells what the user would see.
    savestate::FieldTexts texts{};
    savestate::FillGroups fills;
    // Runs inside inform, that is, while the command that opened the box has not returned yet.
    // Empty in tests that do not need it.
    std::function<void()> whileInformed;

    bool ask(const std::string &question) override
    {
        questions.push_back(question);
        return answerYes;
    }
    void tell(const std::string &text) override { told.push_back(text); }
    void inform(const std::string &, const std::string &) override
    {
        // Calling an empty std::function throws, hence the test before the call.
        if (whileInformed)
            whileInformed();
    }
    std::string chooseFile() override
    {
        // Counted before the answer is given, so an empty choice counts as a dialog shown too.
        ++filesChosen;
        return fileToChoose;
    }
    savestate::FieldTexts boxTexts() const override { return texts; }
    savestate::FillGroups tickedFills() const override { return fills; }
    void showFileTexts(const savestate::FieldTexts &shown) override { texts = shown; }
    void focusBox(const std::string &box) override { focused.push_back(box); }
    void watch(const std::string &fileName) override { watched.push_back(fileName); }
    void busy(bool) override {}
};

// Turns a box name into its place in FieldTexts, which runs in the order of savestate::fields().
// The subtraction means something only while findField points into that same table, so the name
// must be one the table has.
std::size_t indexOf(const char *box)
{
    return std::size_t(savestate::findField(box) - savestate::fields().data());
}

// The sentence a text was made from, by its short name, or "?".
QString sentenceOf(const std::string &text)
{
    // Each pair gives the name used in the data rows and the sentence with its %1 hole. The rows
    // stay short, and a reworded sentence needs no change here.
    const std::pair<const char *, const char *> sentences[] = {
        {"discard", form::says::discardChanges},     {"overwrite changed", form::says::overwriteChanged},
        {"write anyway", form::says::writeNonSavestate}, {"not loaded", form::says::notLoaded},
        {"not a savestate", form::says::notASavestate}, {"changed", form::says::changedOnDisk},
        {"deleted", form::says::deletedOnDisk},      {"not saved", form::says::notSaved},
        {"saved, but", form::says::savedWithWarning},  {"write again", form::says::writeAgain},
        {"written again", form::says::writtenAgain},
    };
    // A text matches when it starts with what stands before the hole and ends with what stands
    // after it; the filling is not compared. For a sentence "A %1 B", the text "A x y B" matches.
    // The first match wins, so no sentence may fit a text made from a later one.
    for (const auto &[name, sentence] : sentences) {
        const std::string_view whole(sentence);
        const std::size_t hole = whole.find("%1");
        if (text.starts_with(whole.substr(0, hole)) && text.ends_with(whole.substr(hole + 2)))
            return QString::fromLatin1(name);
    }
    // An unknown text still yields an entry, so it shows up as a difference in the compared lists
    // instead of vanishing.
    return QStringLiteral("?");
}

// Keeps order and count, so comparing the result also proves that nothing was said twice or in
// another order.
QStringList sentencesOf(const std::vector<std::string> &texts)
{
    QStringList names;
    for (const std::string &text : texts)
        names += sentenceOf(text);
    return names;
}

// A file level that is no number: the file is gone, or as it was.
constexpr int gone = -1, asItWas = -2;

}  // namespace

// The tests share nothing but the folder and the two file names. Each writes slot_ anew and makes
// its own window and conversation, so they can run in any order or alone.
class TestConversation : public QObject {
    Q_OBJECT

private:
    // Removes the folder with its files when the test object goes, so files left by a failed row
    // do no harm.
    QTemporaryDir dir_;
    // slot_ is the file under test, loaded first; other_ is what Load's dialog or a direct open
    // leads to.
    QString slot_, other_;

private Q_SLOTS:
    void initTestCase();
    void commandInEachState_data();
    void commandInEachState();
    void refusedBoxIsFocused();
    void deletedFileIsWrittenAgainWhole();
    void noticeWaitsForAnOpenBox();
    void markFollowsWhatASaveWouldWrite_data();
    void markFollowsWhatASaveWouldWrite();
};

void TestConversation::initTestCase()
{
    QVERIFY(dir_.isValid());
    slot_ = dir_.filePath(QStringLiteral("slot.zs1"));
    other_ = dir_.filePath(QStringLiteral("other.zs1"));
}

void TestConversation::commandInEachState_data()
{
    // The names here must match the QFETCH names, and the order must match the values streamed
    // into each row.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("toldAfter");
    QTest::addColumn<QString>("shownLevel");  // the Boy's level box after; empty: not looked at
    QTest::addColumn<int>("fileLevel");       // the Boy's level slot.zs1 holds after

    const QStringList none;
    const QStringList discard{"discard"};
    // Load and a drop open other.zs1 (level 33); slot.zs1 was loaded with
    // level 21, and "changed" means the emulator wrote level 50 since. An
    // edit puts 7 into the level's box.
    for (const QString command : {"load", "open"}) {
        // The command leads the row's name, which keeps the names of the two rounds apart.
        const QByteArray c = command.toLatin1();
        QTest::newRow(c + ", unchanged") << command << "unchanged" << false << none << none << "33" << 21;
        QTest::newRow(c + ", changed") << command << "changed" << false << none << none << "33" << 50;
        QTest::newRow(c + ", deleted") << command << "deleted" << false << none << none << "33" << gone;
        QTest::newRow(c + ", not a savestate") << command << "not a savestate" << false << none << none << "33"
                                              << asItWas;
        QTest::newRow(c + ", edits, yes") << command << "edits" << true << discard << none << "33" << 21;
        // On No the edit stays in the box and other_ is not loaded, hence 7 and not 33; the file
        // keeps 21 because nothing was saved.
        QTest::newRow(c + ", edits, no") << command << "edits" << false << discard << none << "7" << 21;
    }
    QTest::newRow("reload, unchanged") << "reload" << "unchanged" << false << none << none << "21" << 21;
    QTest::newRow("reload, changed") << "reload" << "changed" << false << none << none << "50" << 50;
    // With nothing to read, the box keeps the level of the earlier load.
    QTest::newRow("reload, deleted") << "reload" << "deleted" << false << none << QStringList{"not loaded"} << "21"
                                     << gone;
    // The level is left unchecked since it depends on what the odd file holds at that offset. The
    // warning is the reload's own, because the one from the first load is cleared before the
    // command.
    QTest::newRow("reload, not a savestate") << "reload" << "not a savestate" << false << none
                                             << QStringList{"not a savestate"} << "" << asItWas;
    QTest::newRow("reload, edits, yes") << "reload" << "edits" << true << discard << none << "21" << 21;
    QTest::newRow("reload, edits, no") << "reload" << "edits" << false << discard << none << "7" << 21;

    QTest::newRow("save, unchanged") << "save" << "unchanged" << false << none << none << "21" << 21;
    // The box still shows the level of the first load, so Yes puts 21 over the emulator's 50.
    QTest::newRow("save, changed, yes") << "save" << "changed" << true << QStringList{"overwrite changed"} << none
                                        << "21" << 21;
    // After No the box and the file disagree on purpose: 21 is shown while the file keeps 50.
    QTest::newRow("save, changed, no") << "save" << "changed" << false << QStringList{"overwrite changed"} << none
                                       << "21" << 50;
    QTest::newRow("save, deleted, yes") << "save" << "deleted" << true << QStringList{"write again"}
                                        << QStringList{"written again"} << "21" << 21;
    QTest::newRow("save, deleted, no") << "save" << "deleted" << false << QStringList{"write again"} << none << "21"
                                       << gone;
    // Even with Yes the bytes stay equal, because no box was edited and each writes back the value
    // it was read from.
    QTest::newRow("save, not a savestate, yes") << "save" << "not a savestate" << true << QStringList{"write anyway"}
                                                << none << "" << asItWas;
    QTest::newRow("save, not a savestate, no") << "save" << "not a savestate" << false << QStringList{"write anyway"}
                                               << none << "" << asItWas;
    // The answer is set to No although nothing should be asked: if a question did come up, the
    // save would stop and the file would not hold 7.
    QTest::newRow("save, edits") << "save" << "edits" << false << none << none << "7" << 7;

    QTest::newRow("notice, unchanged") << "notice" << "unchanged" << false << none << none << "21" << 21;
    // A notice only tells. The box goes on showing 21 until a reload.
    QTest::newRow("notice, changed") << "notice" << "changed" << false << none << QStringList{"changed"} << "21" << 50;
    QTest::newRow("notice, deleted") << "notice" << "deleted" << false << none << QStringList{"deleted"} << "21"
                                     << gone;
    QTest::newRow("notice, edits") << "notice" << "edits" << false << none << none << "7" << 21;
}

// Runs one row in four stages: put the files in place and load slot_, bring about the state, give
// the command, then compare what was asked, told, shown and written.
void TestConversation::commandInEachState()
{
    QFETCH(QString, command);
    QFETCH(QString, state);
    QFETCH(bool, answerYes);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, toldAfter);
    QFETCH(QString, shownLevel);
    QFETCH(int, fileLevel);
    // Two addresses of the same value: level is the box's index among the texts, levelOffset the
    // byte's place in the file.
    const std::size_t level = indexOf("txtLevel(0)");
    const int levelOffset = 5731;
    const auto withLevel = [&](int value) {
        QByteArray bytes = fixtureState();
        bytes[levelOffset] = char(value);
        return bytes;
    };
    writeAll(other_, withLevel(33));
    if (state == QLatin1String("not a savestate"))
        makeOddFile(QStringLiteral("no header"), slot_);
    else
        writeAll(slot_, withLevel(21));
    // Kept for the rows that expect asItWas, where the whole file is compared and not just the
    // level.
    const QByteArray loaded = readAll(slot_);

    RecordingWindow window;
    conversation::Conversation talk(window);
    talk.open(bytesOf(slot_));
    QCOMPARE(window.watched, std::vector<std::string>{bytesOf(slot_)});
    // Drops what the opening itself told, such as the warning about an odd file, so that told
    // holds the command's words alone.
    window.told.clear();
    // The state is brought about after the load, since the conversation must have seen the earlier
    // version. The remaining two states need nothing more here.
    if (state == QLatin1String("changed"))
        writeAll(slot_, withLevel(50));
    else if (state == QLatin1String("deleted"))
        QVERIFY(QFile::remove(slot_));
    else if (state == QLatin1String("edits"))
        window.texts[level] = "7";
    // A change or deletion from outside does not count as an edit; only a box that differs from
    // the loaded version does.
    QCOMPARE(talk.wouldChange(), state == QLatin1String("edits"));

    window.answerYes = answerYes;
    // Set in every row, so a command that wrongly opened the dialog would get a usable name and be
    // caught by the count below.
    window.fileToChoose = bytesOf(other_);
    if (command == QLatin1String("load"))
        talk.load();
    else if (command == QLatin1String("open"))
        talk.open(bytesOf(other_));
    else if (command == QLatin1String("reload"))
        talk.reload();
    else if (command == QLatin1String("save"))
        talk.save();
    else
        talk.outsideChange();

    QCOMPARE(sentencesOf(window.questions), asked);
    QCOMPARE(sentencesOf(window.told), toldAfter);
    // The Open dialog comes after the question, and only on Yes.
    QCOMPARE(window.filesChosen, command == QLatin1String("load") && (asked.isEmpty() || answerYes) ? 1 : 0);
    // The question names the loaded file even when the command is about other_, since it is the
    // edits to slot_ that would be lost.
    for (const std::string &question : window.questions)
        QVERIFY(question.find(bytesOf(slot_)) != std::string::npos);
    if (!shownLevel.isEmpty())
        QCOMPARE(qs(window.texts[level]), shownLevel);
    if (fileLevel == gone)
        QVERIFY(!QFile::exists(slot_));
    else if (fileLevel == asItWas)
        QCOMPARE(readAll(slot_), loaded);
    else
        QCOMPARE(int(std::uint8_t(readAll(slot_).at(levelOffset))), fileLevel);
    // A backup left by one row must not be there for the next. Where no backup was made, remove
    // just returns false.
    QFile::remove(slot_ + QStringLiteral(".bak"));
}

// A refused save names the box, and the box takes the focus; the file is
// as it was.
void TestConversation::refusedBoxIsFocused()
{
    writeAll(slot_, fixtureState());
    RecordingWindow window;
    conversation::Conversation talk(window);
    talk.open(bytesOf(slot_));
    window.texts[indexOf("txtLevel(1)")] = "-1";
    talk.save();
    // Compared in full and not by short name, because here the filling matters: page, label, value
    // and range.
    QCOMPARE(window.told, std::vector<std::string>{"The savestate could not be saved.\n\nDog: Level: -1 is not between 0 and 255"});
    QCOMPARE(window.focused, std::vector<std::string>{"txtLevel(1)"});
    QCOMPARE(readAll(slot_), fixtureState());
}

// A savestate deleted while it was loaded is written again: every byte of
// the version loaded, with the boxes written into it; and saved as usual
// after that.
void TestConversation::deletedFileIsWrittenAgainWhole()
{
    const QByteArray loaded = fixtureState();
    writeAll(slot_, loaded);
    RecordingWindow window;
    conversation::Conversation talk(window);
    talk.open(bytesOf(slot_));
    QVERIFY(QFile::remove(slot_));
    // Called by hand in place of the file watcher, and after the removal, since it has to find the
    // file gone.
    talk.outsideChange();
    QCOMPARE(sentencesOf(window.told), QStringList{"deleted"});
    window.texts[indexOf("txtLevel(0)")] = "7";
    window.answerYes = true;
    talk.save();
    // One byte may differ from the loaded version, so a rewrite that lost or altered anything else
    // fails the comparison.
    QByteArray expected = loaded;
    expected[5731] = char(7);
    QCOMPARE(readAll(slot_), expected);
    QVERIFY(!talk.wouldChange());

    // The second save must find the rewritten file to be its own version. The question list below
    // still holds just the one entry from the first save.
    window.texts[indexOf("txtLevel(0)")] = "8";
    talk.save();
    expected[5731] = char(8);
    QCOMPARE(readAll(slot_), expected);
    QCOMPARE(sentencesOf(window.questions), QStringList{"write again"});
    QCOMPARE(sentencesOf(window.told), (QStringList{"deleted", "written again"}));
    QFile::remove(slot_ + QStringLiteral(".bak"));
}

// A change seen while a box is open is told once the command is done,
// never over it, and only once.
void TestConversation::noticeWaitsForAnOpenBox()
{
    writeAll(slot_, fixtureState());
    RecordingWindow window;
    conversation::Conversation talk(window);
    talk.open(bytesOf(slot_));
    QByteArray emulator = fixtureState();
    emulator[5731] = char(50);
    // about() reaches this through inform, so the file changes and the notice arrives in the
    // middle of a command. The locals are captured by reference and outlive the call.
    window.whileInformed = [&] {
        writeAll(slot_, emulator);
        talk.outsideChange();
        QVERIFY(window.told.empty());
    };
    talk.about();
    QCOMPARE(sentencesOf(window.told), QStringList{"changed"});
    // The same version is reported a second time; told stays at one entry because the user already
    // knows of it.
    talk.outsideChange();
    QCOMPARE(window.told.size(), std::size_t(1));
}

void TestConversation::markFollowsWhatASaveWouldWrite_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("formulasPending");
    QTest::newRow("as loaded") << "" << false << false;
    QTest::newRow("a box edited") << "edit" << true << false;
    QTest::newRow("the same number written otherwise") << "same number" << false << false;
    // A value that cannot be stored still marks the file: the box differs from what was loaded,
    // even though a save would be refused.
    QTest::newRow("a number a save refuses") << "out of range" << true << false;
    QTest::newRow("a fill ticked the file lacks") << "tick" << true << true;
    QTest::newRow("a fill ticked the file holds") << "tick held" << false << false;
}

// The title's mark says whether a save would change the file; a ticked
// fill is pending only where the file lacks it.
void TestConversation::markFollowsWhatASaveWouldWrite()
{
    QFETCH(QString, step);
    QFETCH(bool, marked);
    QFETCH(bool, formulasPending);
    QByteArray state = fixtureState();
    // With those five bytes at 255 beforehand, the fill would write what is already there, so the
    // tick must leave no mark.
    if (step == QLatin1String("tick held"))
        state.replace(11883, 5, QByteArray(5, char(255)));  // every formula already had
    writeAll(slot_, state);
    RecordingWindow window;
    conversation::Conversation talk(window);
    // Before a file is loaded there is nothing a save could change.
    QVERIFY(!talk.wouldChange());
    talk.open(bytesOf(slot_));
    const std::size_t gold = indexOf("txtGold");
    // Three edits of one box. The loaded number with ".0" added stays the same number once read,
    // while 1E999 is beyond the range of a double and of the box.
    if (step == QLatin1String("edit"))
        window.texts[gold] = "7";
    else if (step == QLatin1String("same number"))
        window.texts[gold] += ".0";
    else if (step == QLatin1String("out of range"))
        window.texts[gold] = "1E999";
    else if (step.startsWith(QLatin1String("tick")))
        window.fills = savestate::FillGroup::Formulas;
    QCOMPARE(talk.wouldChange(), marked);
    QCOMPARE(talk.pendingFills() == savestate::FillGroups(savestate::FillGroup::Formulas), formulasPending);
}

// Needs no display, since the window is the recording one and no widget is made.
QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
