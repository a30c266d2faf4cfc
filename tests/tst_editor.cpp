/*
 * Drives the real editor window through its handlers, keys, mouse and drops, and checks what it
 * shows, asks and writes. Before each test, init writes a fresh savestate and builds a window that
 * owns a set of scripted dialogs; answers and file choices have to be set there before the command
 * that needs them. Controls are found by object name, so those names are part of what is tested.
 * News of a changed file comes through the event loop, so tests that change the file from outside
 * wait before they look.
 */
#include "faultysystem.h"
#include "fixture.h"

#include "window/commandline.h"
#include "window/dialogs.h"
#include "window/filewatch.h"
#include "window/frame.h"
#include "window/frmeditor.h"
#include "window/images.h"
#include "window/layout.h"
#include "window/marktint.h"
#include "window/textbox.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTabBar>
#include <QWheelEvent>
#include <QWindow>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Dialogs that answer from a script and remember what they were shown.
class ScriptedDialogs : public Dialogs {
public:
    // Taken from the front, one per dialog, so a second Load without a new entry acts as if
    // cancelled.
    QStringList filesToChoose;  // "" stands for a cancelled dialog
    QStringList shownFilters;
    QStringList warnings;
    QStringList informationTitles, informationTexts;
    QStringList questions;
    // The answer to whatever is asked. No is the default, so a test that forgets to set it loses
    // no edits and overwrites nothing.
    bool answerYes = false;
    // Only showInformation runs this, so a test that needs an open dialog goes through About.
    std::function<void()> whileShown;  // runs while a dialog is open

    QString chooseFileToOpen(QWidget *, const QString &, const QString &filter) override
    {
        // The filter is noted before the choice is looked at, so a cancelled dialog leaves a trace
        // too.
        shownFilters += filter;
        return filesToChoose.isEmpty() ? QString() : filesToChoose.takeFirst();
    }
    void showWarning(QWidget *, const QString &, const QString &text) override { warnings += text; }
    void showInformation(QWidget *, const QString &title, const QString &text) override
    {
        // Runs before the text is noted and before the call returns, so to the editor the dialog
        // is still open.
        if (whileShown)
            whileShown();
        informationTitles += title;
        informationTexts += text;
    }
    bool askYesNo(QWidget *, const QString &, const QString &text) override
    {
        questions += text;
        return answerYes;
    }
};

// The face a window font takes: the named one, or its stand-in of the same
// widths where it is not installed.
QString expectedFace(const QString &family, const QString &standIn)
{
    // Lets the tests pass on a machine with the named font as well as on one without it. The
    // editor is expected to make the same choice.
    return QFontDatabase::families().contains(family) ? family : standIn;
}

// The three kinds of widget keep their caption under different names. Anything else, a text box
// above all, gives an empty string, which is what the design table holds for boxes.
QString captionOf(QWidget *widget)
{
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        return frame->title();
    if (auto *checkBox = qobject_cast<QCheckBox *>(widget))
        return checkBox->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return QString();
}

}  // namespace

// Each test gets a new window and a new savestate from init, so none depends on edits, ticks or
// the page left by another. The folder and the savestate's name last for the whole run.
class TestEditor : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString stateName_;
    // Owns the window, and through it the dialogs. It is empty before the first init and after
    // each cleanup.
    std::unique_ptr<frmEditor> editor_;
    // Borrowed from the editor, which owns the object. It is valid from init until cleanup
    // destroys the window, and must not be deleted here.
    ScriptedDialogs *dialogs_ = nullptr;

    template <typename T = QWidget>
    T *control(const QString &name)
    {
        // Looks by type and name together, so a control of the right name but another type counts
        // as missing.
        T *found = editor_->findChild<T *>(name);
        // Stops the whole run. QVERIFY cannot be used in a function that returns a value, and a
        // null pointer would crash the caller without naming the control.
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    TextBox *box(const QString &name) { return control<TextBox>(name); }
    // Shows the box's page, types nine digits into it when empty, and
    // returns how many it took.
    int lengthTypedInto(TextBox *textBox)
    {
        // A box on a parked page is disabled and takes no keys, so its page has to be shown before
        // typing.
        for (int page = 0; page < 3; ++page) {
            if (control(QStringLiteral("picOptions(%1)").arg(page))->isAncestorOf(textBox))
                tabStrip()->setCurrentIndex(page);
        }
        textBox->clear();
        // Nine digits are more than the largest limit in the design, which is 7, so the length
        // reached is the limit itself.
        QTest::keyClicks(textBox, QStringLiteral("123456789"));
        return int(textBox->text().size());
    }
    QTabBar *tabStrip() { return control<QTabBar>(QStringLiteral("tbsOptions")); }
    void loadFixture()
    {
        // Takes the same way as a user: a name from the dialog, then the Load handler. A failed
        // comparison here leaves this helper but not the test that called it.
        dialogs_->filesToChoose = {stateName_};
        editor_->mnuFileLoad_Click();
        QCOMPARE(editor_->loadedFileName(), stateName_);
    }
    // Checks that exactly the given page is shown and the others are parked.
    void verifyShownPage(int page)
    {
        // Parked pages are moved and not hidden. A pane is 257 wide, so at x = -1333 it ends at
        // -1076, far left of the window. Being disabled as well, its boxes are passed over by Tab.
        for (int i = 0; i < pageCount; ++i) {
            QWidget *pane = control(pages()[size_t(i)].paneName);
            QCOMPARE(pane->pos(), i == page ? QPoint(16, 40) : QPoint(-1333, 40));
            QCOMPARE(pane->isEnabled(), i == page);
        }
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowMatchesTheDesign();
    void controlsMatchTheDesign_data();
    void controlsMatchTheDesign();
    void layoutSpotChecks_data();
    void layoutSpotChecks();
    void captionsFitTheirBoxes();
    void paneFaceDrawsThinStemsApart();
    void menuBar();
    void startsEmptyOnTheGeneralPage();
    void focusMovesThroughTheShownPageInOrder_data();
    void focusMovesThroughTheShownPageInOrder();
    void clickingATabShowsItsPage_data();
    void clickingATabShowsItsPage();
    void ctrlTabOnTheTabStrip_data();
    void ctrlTabOnTheTabStrip();
    void typingLimitBindsTypingOnly();
    void overLongBoxOnlyShortensAndUndoes();
    void textArrivesByOneRule_data();
    void textArrivesByOneRule();
    void markKeepsTextLegible_data();
    void markKeepsTextLegible();

    void boxesAreNamedAndMarked_data();
    void boxesAreNamedAndMarked();
    void everyBoxHasItsDesignName();
    void loadFillsEveryBox();
    void cancelledOrFailedLoadChangesNothing_data();
    void cancelledOrFailedLoadChangesNothing();
    void saveBeforeLoadDoesNothing();
    void saveWritesTheLoadedFileAndShowsStoredValues();
    void titleTellsTheFileAndWhetherTheBoxesDiffer_data();
    void titleTellsTheFileAndWhetherTheBoxesDiffer();
    void savedButToldWhatWentWrongAfter_data();
    void savedButToldWhatWentWrongAfter();
    void refusedSaveIsExplainedAndKeepsTheTexts_data();
    void refusedSaveIsExplainedAndKeepsTheTexts();
    void deletedFileIsSavedAgain();
    void checkBoxesChooseTheFills_data();
    void checkBoxesChooseTheFills();
    void changeOnDiskIsReportedAndSaveAsks_data();
    void changeOnDiskIsReportedAndSaveAsks();
    void fileWithoutHeaderWarnsAndSaveAsks_data();
    void fileWithoutHeaderWarnsAndSaveAsks();
    void aboutShowsTheCredits();
    void exitClosesTheWindow();
    void watchStaysAwakeAndReloadShowsTheChange_data();
    void watchStaysAwakeAndReloadShowsTheChange();
    void changeNoticeWaitsForAnOpenDialog();
    void reloadAsksBeforeDiscardingEdits_data();
    void reloadAsksBeforeDiscardingEdits();
    void tickedFillIsMarkedWhereASaveWouldWriteIt();
    void refusedSaveFocusesTheBox();
    void droppedFileOpens_data();
    void droppedFileOpens();
    void refusedDropTakesNothing();
    void hiddenPagesAreHiddenToScreenReaders();
    void wheelOnTheTabStripKeepsAFocus();

    void commandLine_data();
    void commandLine();
};

void TestEditor::initTestCase()
{
    // Without a folder every later file operation would fail for a reason that has nothing to do
    // with the editor.
    QVERIFY(dir_.isValid());
    stateName_ = dir_.filePath(QStringLiteral("slot.zs1"));
}

void TestEditor::init()
{
    // Written anew for each test, since many of them save into this file.
    QByteArray state = fixtureState();
    // The low byte comes first and both are FF, which makes 65535: five digits in a box that lets
    // three be typed. Tests of over-long text rely on it.
    state[23412] = char(0xFF);  // the Dog's left HP: 65535, longer than its box's limit
    state[23413] = char(0xFF);
    writeAll(stateName_, state);
    // Tests that look for a backup must find the one their own save made, or none.
    QFile::remove(stateName_ + QStringLiteral(".bak"));
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The pointer is taken before the move, after which the local unique_ptr is empty.
    dialogs_ = dialogs.get();
    editor_ = std::make_unique<frmEditor>(std::move(dialogs));
    editor_->show();
    // Focus, painting and the native window's title need a window that is really on screen, and
    // show() alone does not wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(editor_.get()));
}

void TestEditor::cleanup()
{
    editor_.reset();
    // A wait cursor set during a command must have been taken back, or it would stay over the
    // whole program. Checked after the window is gone, so its destructor is covered too.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEditor::windowMatchesTheDesign()
{
    QCOMPARE(editor_->objectName(), QStringLiteral("frmEditor"));
    QCOMPARE(editor_->windowTitle(), QStringLiteral("Vantorra Editor v1.0"));
    QVERIFY(!editor_->windowIcon().isNull());
    // Comparing the whole list proves that the icon holds this one size and no scaled extras.
    QCOMPARE(windowIconImage().availableSizes(), QList<QSize>{QSize(32, 32)});
    QCOMPARE(boyTabImage().availableSizes(), QList<QSize>{QSize(16, 16)});
    QCOMPARE(dogTabImage().availableSizes(), QList<QSize>{QSize(16, 16)});
    QCOMPARE(editor_->centralWidget()->size(), QSize(287, 255));
    QCOMPARE(tabStrip()->geometry(), QRect(8, 8, 273, 241));
    const QString windowFace = expectedFace(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    // font() gives the family that was asked for, and QFontInfo the one the system found. Both are
    // compared because a missing font is replaced without a word.
    QCOMPARE(editor_->font().family(), windowFace);
    QCOMPARE(QFontInfo(editor_->font()).family(), windowFace);
    QCOMPARE(tabStrip()->font().pointSizeF(), 8.25);
    // The menu's drop-down takes the window's face and size too.
    QCOMPARE(control<QMenu>(QStringLiteral("mnuFile"))->font(), editor_->font());
    QCOMPARE(editor_->menuBar()->font(), editor_->font());

    const QStringList captions{"General", "Boy", "Dog"};
    for (int page = 0; page < 3; ++page) {
        QCOMPARE(tabStrip()->tabText(page), captions[page]);
        // The General tab is the one without a picture, so isNull must be true for page 0 and
        // false for the other two.
        QCOMPARE(tabStrip()->tabIcon(page).isNull(), page == 0);
        QWidget *pane = control(QStringLiteral("picOptions(%1)").arg(page));
        QCOMPARE(pane->size(), QSize(257, 201));
    }
}

// Lists every control with its container, caption and place, so a change of the layout has to be
// made here as well. The measures are in twips, fifteen to a pixel; the test divides them.
void TestEditor::controlsMatchTheDesign_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<int>("typingLimit");
    // A typing limit of 0 marks a control that is no text box and is not compared. "&&" in a
    // caption is how Qt writes a single visible ampersand; it is compared as written, not as
    // drawn.
    struct Row {
        const char *name, *container, *caption;
        int left, top, width, height, typingLimit;
    };
    // Every control of the three pages, written out from the design.
    const Row rows[] = {
        {"Frame1", "picOptions(0)", "Alchemy", 0, 0, 2295, 1095, 0},
        {"chkFormulas", "Frame1", "Have All Formulas", 120, 360, 1695, 255, 0},
        {"chkIng", "Frame1", "Have 99 of all Ingrediets", 120, 720, 2055, 255, 0},
        {"Frame2", "picOptions(0)", "Have all...", 2520, 0, 1335, 1095, 0},
        {"chkSp", "Frame2", "Special Itm", 120, 360, 1095, 255, 0},
        {"chkWeap", "Frame2", "Weapons", 120, 720, 1095, 255, 0},
        {"Frame3", "picOptions(0)", "Misc. && Have all Items", 0, 1320, 3855, 1695, 0},
        {"Label1(0)", "Frame3", "# Petals:", 120, 240, 615, 210, 0},
        {"txtPetals", "Frame3", "", 840, 240, 975, 255, 7},
        {"Label1(1)", "Frame3", "# Jewel:", 120, 600, 615, 210, 0},
        {"txtJewel", "Frame3", "", 840, 600, 975, 255, 7},
        {"Label1(2)", "Frame3", "# Gold:", 120, 960, 510, 210, 0},
        {"txtGold", "Frame3", "", 840, 960, 975, 255, 7},
        {"Label1(3)", "Frame3", "# Credit:", 120, 1320, 600, 210, 0},
        {"txtCredit", "Frame3", "", 840, 1320, 975, 255, 7},
        {"chkItems", "Frame3", "Have all Items", 2040, 240, 1455, 255, 0},
        {"Label2", "Frame3", "All Items means: 99 of   all   items   plus   some extra items listed in the readme file.", 2040, 600, 1695, 855, 0},
        {"Frame5(0)", "picOptions(1)", "Character", 0, 0, 3855, 855, 0},
        {"Label3(0)", "Frame5(0)", "HP:", 240, 360, 240, 210, 0},
        {"txtHPL(0)", "Frame5(0)", "", 600, 360, 735, 315, 3},
        {"txtHPR(0)", "Frame5(0)", "", 1440, 360, 735, 315, 3},
        {"Label4(5)", "Frame5(0)", "Level:", 2520, 360, 435, 210, 0},
        {"txtLevel(0)", "Frame5(0)", "", 3120, 360, 375, 315, 2},
        {"Frame4(0)", "picOptions(1)", "Status", 0, 1080, 3855, 1815, 0},
        {"Label4(0)", "Frame4(0)", "Attack:", 120, 360, 510, 210, 0},
        {"txtAttack(0)", "Frame4(0)", "", 840, 360, 735, 315, 3},
        {"Label4(1)", "Frame4(0)", "Defense:", 120, 840, 660, 210, 0},
        {"txtDefense(0)", "Frame4(0)", "", 840, 840, 735, 315, 3},
        {"Label4(4)", "Frame4(0)", "Hit %:", 120, 1320, 420, 210, 0},
        {"txtHit(0)", "Frame4(0)", "", 840, 1320, 735, 315, 3},
        {"Label4(2)", "Frame4(0)", "M. Def:", 1920, 360, 510, 210, 0},
        {"txtMDEF(0)", "Frame4(0)", "", 2760, 360, 735, 315, 3},
        {"Label4(3)", "Frame4(0)", "Evade %:", 1920, 840, 690, 210, 0},
        {"txtEvade(0)", "Frame4(0)", "", 2760, 840, 735, 315, 3},
        {"Frame5(1)", "picOptions(2)", "Character", 0, 0, 3855, 855, 0},
        {"Label3(1)", "Frame5(1)", "HP:", 240, 360, 240, 210, 0},
        {"txtHPL(1)", "Frame5(1)", "", 600, 360, 735, 315, 3},
        {"txtHPR(1)", "Frame5(1)", "", 1440, 360, 735, 315, 3},
        {"Label4(6)", "Frame5(1)", "Level:", 2520, 360, 435, 210, 0},
        {"txtLevel(1)", "Frame5(1)", "", 3120, 360, 375, 315, 2},
        {"Frame4(1)", "picOptions(2)", "Status", 0, 1080, 3855, 1815, 0},
        {"Label4(11)", "Frame4(1)", "Attack:", 120, 360, 510, 210, 0},
        {"txtAttack(1)", "Frame4(1)", "", 840, 360, 735, 315, 3},
        {"Label4(10)", "Frame4(1)", "Defense:", 120, 840, 660, 210, 0},
        {"txtDefense(1)", "Frame4(1)", "", 840, 840, 735, 315, 3},
        {"Label4(7)", "Frame4(1)", "Hit %:", 120, 1320, 420, 210, 0},
        {"txtHit(1)", "Frame4(1)", "", 840, 1320, 735, 315, 3},
        {"Label4(9)", "Frame4(1)", "M. Def:", 1920, 360, 510, 210, 0},
        {"txtMDEF(1)", "Frame4(1)", "", 2760, 360, 735, 315, 3},
        {"Label4(8)", "Frame4(1)", "Evade %:", 1920, 840, 690, 210, 0},
        {"txtEvade(1)", "Frame4(1)", "", 2760, 840, 735, 315, 3},
        {"Label4(12)", "Frame4(1)", "Atk Skill:", 1920, 1320, 600, 210, 0},
        {"txtSkill", "Frame4(1)", "", 2760, 1320, 735, 315, 2},
    };
    // The control's name doubles as the row's name, so one control can be run from the command
    // line by itself.
    for (const Row &row : rows) {
        QTest::newRow(row.name) << row.name << row.container << row.caption
                                << QRect(row.left, row.top, row.width, row.height) << row.typingLimit;
    }
}

void TestEditor::controlsMatchTheDesign()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QFETCH(int, typingLimit);
    QWidget *widget = control(name);
    QCOMPARE(widget->parentWidget()->objectName(), container);
    QCOMPARE(captionOf(widget), caption);
    // Twips become pixels by dividing by 15, which the design's numbers allow without a remainder.
    // txtLevel(0), for instance, at 3120, 360 and 375 by 315, lies at 208, 24 and measures 25 by
    // 21.
    QCOMPARE(widget->geometry(), QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    const QString paneFace = expectedFace(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"));
    QCOMPARE(widget->font().family(), paneFace);
    QCOMPARE(widget->font().pointSizeF(), 8.25);
    // Typing into the box measures the limit as a user meets it, and does not trust a property of
    // the widget.
    if (auto *textBox = qobject_cast<TextBox *>(widget))
        QCOMPARE(lengthTypedInto(textBox), typingLimit);
}

// A few controls again, this time in pixels worked out by hand. They would catch a mistake in the
// division that the full table shares with the layout. Frame3, at 1320 twips from the top, must
// lie at 88.
void TestEditor::layoutSpotChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("typingLimit");
    QTest::newRow("chkIng") << "chkIng" << "Frame1" << "Have 99 of all Ingrediets" << QRect(8, 48, 137, 17) << 0;
    QTest::newRow("Frame3") << "Frame3" << "picOptions(0)" << "Misc. && Have all Items" << QRect(0, 88, 257, 113) << 0;
    QTest::newRow("txtCredit") << "txtCredit" << "Frame3" << "" << QRect(56, 88, 65, 17) << 7;
    QTest::newRow("Label2") << "Label2" << "Frame3"
                            << "All Items means: 99 of   all   items   plus   some extra items listed in the readme file."
                            << QRect(136, 40, 113, 57) << 0;
    QTest::newRow("Boy HP left") << "txtHPL(0)" << "Frame5(0)" << "" << QRect(40, 24, 49, 21) << 3;
    QTest::newRow("Boy Level label") << "Label4(5)" << "Frame5(0)" << "Level:" << QRect(168, 24, 29, 14) << 0;
    QTest::newRow("Dog Level label") << "Label4(6)" << "Frame5(1)" << "Level:" << QRect(168, 24, 29, 14) << 0;
    QTest::newRow("Dog level") << "txtLevel(1)" << "Frame5(1)" << "" << QRect(208, 24, 25, 21) << 2;
    QTest::newRow("Dog Attack label") << "Label4(11)" << "Frame4(1)" << "Attack:" << QRect(8, 24, 34, 14) << 0;
    QTest::newRow("Dog Status") << "Frame4(1)" << "picOptions(2)" << "Status" << QRect(0, 72, 257, 121) << 0;
    QTest::newRow("Atk Skill label") << "Label4(12)" << "Frame4(1)" << "Atk Skill:" << QRect(128, 88, 40, 14) << 0;
    QTest::newRow("txtSkill") << "txtSkill" << "Frame4(1)" << "" << QRect(184, 88, 49, 21) << 2;
}

void TestEditor::layoutSpotChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(int, typingLimit);
    QWidget *widget = control(name);
    QCOMPARE(widget->parentWidget()->objectName(), container);
    QCOMPARE(captionOf(widget), caption);
    // Compared without any arithmetic, unlike the full table, so the expected pixels stand as
    // written.
    QCOMPARE(widget->geometry(), geometry);
    if (auto *textBox = qobject_cast<TextBox *>(widget))
        QCOMPARE(lengthTypedInto(textBox), typingLimit);
    // Only the Dog has an attack skill.
    QCOMPARE(editor_->findChildren<QWidget *>(QStringLiteral("txtSkill")).size(), 1);
}

// Measures every caption in the font really in use, so a font with wider letters shows up here as
// cut-off text.
void TestEditor::captionsFitTheirBoxes()
{
    for (int page = 0; page < pageCount; ++page) {
        for (const ControlLayout &layout : pageControls(page)) {
            QWidget *widget = control(layout.name);
            const QString what = layout.name + QStringLiteral(" \"") + layout.caption + u'"';
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                // Lays the text out at the label's width with almost unlimited height. A single
                // word too wide for the label makes the rectangle wider, and extra lines make it
                // higher, so the two comparisons catch both.
                const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000),
                                                                       Qt::TextWordWrap, label->text());
                QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(), qPrintable(what));
                // Label2 is the one text meant to run over several lines. For the others, a height
                // of two lines or more means that the caption wrapped.
                if (layout.name != QLatin1String("Label2"))
                    QVERIFY2(needed.height() < 2 * label->fontMetrics().height(), qPrintable(what + " wraps"));
            } else if (qobject_cast<QCheckBox *>(widget)) {
                // The size hint includes the square and its gap, so it is the whole check box that
                // must fit and not just its text.
                QVERIFY2(widget->sizeHint().width() <= widget->width(), qPrintable(what));
            } else if (auto *frame = qobject_cast<Frame *>(widget)) {
                // Strictly less, because the title needs room beside it for the frame's line.
                QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width(), qPrintable(what));
                // No control crosses the frame's top line.
                for (QWidget *inside : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    QVERIFY2(inside->y() > frame->topLineY(), qPrintable(inside->objectName()));
            }
        }
    }
}

// Two thin stems side by side ("ll" in "Atk Skill") stay two, with a light
// gap between them, at the panes' size.
void TestEditor::paneFaceDrawsThinStemsApart()
{
    // The font is taken from a label that shows the letters in question, so the test follows
    // whatever face the panes use.
    const QFont face = control(QStringLiteral("Label4(12)"))->font();
    const QFontMetrics metrics(face);
    // Four pixels of white on each side keep smoothed edges inside the picture.
    QImage picture(metrics.horizontalAdvance(QStringLiteral("ll")) + 8, metrics.height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The painter ends with this block, because the picture may be read only after painting on
        // it is finished.
        QPainter painter(&picture);
        painter.setFont(face);
        painter.setPen(Qt::black);
        painter.drawText(4, metrics.ascent(), QStringLiteral("ll"));
    }
    // Half the height of a small letter above the baseline, a line that crosses both stems and no
    // serif or foot.
    const int row = metrics.ascent() - metrics.xHeight() / 2;
    QList<int> greys;
    for (int x = 0; x < picture.width(); ++x)
        greys += qGray(picture.pixel(x, row));
    // The darkest pixel of each stem, and a clearly lighter one between them.
    QStringList greyTexts;
    for (int grey : std::as_const(greys))
        greyTexts += QString::number(grey);
    // Goes into the failure message, so a failure on another machine shows the pixels without a
    // debugger.
    const QString seen = QStringLiteral("greys across \"ll\": ") + greyTexts.join(u' ');
    // Pure white columns are cut from both ends, so that the margin cannot pass for the gap.
    qsizetype stemStart = 0;
    while (stemStart < greys.size() && greys[stemStart] == 255)
        ++stemStart;
    qsizetype stemEnd = greys.size();
    while (stemEnd > stemStart && greys[stemEnd - 1] == 255)
        --stemEnd;
    bool apart = false;
    // Tries each inner column as the gap, with at least one column left on either side, so
    // min_element never gets an empty range. If nothing was drawn, both ends meet, the loop does
    // not run and the test fails.
    for (qsizetype gap = stemStart + 1; gap + 1 < stemEnd; ++gap) {
        const int left = *std::min_element(greys.begin() + stemStart, greys.begin() + gap);
        const int right = *std::min_element(greys.begin() + gap + 1, greys.begin() + stemEnd);
        // The gap is measured against the lighter of the two stems. Greys 40, 200, 60 give 200 -
        // 60 = 140, which is enough; 40, 90, 60 give 30, which reads as one smear.
        apart = apart || greys[gap] - std::max(left, right) >= 60;
    }
    QVERIFY2(apart, qPrintable(seen));
}

void TestEditor::menuBar()
{
    auto *fileMenu = control<QMenu>(QStringLiteral("mnuFile"));
    QCOMPARE(fileMenu->title(), QStringLiteral("&File"));
    QStringList names, captions;
    for (QAction *action : fileMenu->actions()) {
        names += action->objectName();
        // A separator has no caption to compare, so it is shown as "-" to keep its place in the
        // list.
        captions += action->isSeparator() ? QStringLiteral("-") : action->text();
    }
    QCOMPARE(names, (QStringList{"mnuFileLoad", "mnuFileSave", "mnuFileReload", "mnuFileSep2", "mnuFileExit"}));
    QCOMPARE(captions, (QStringList{"&Load", "&Save", "&Reload", "-", "&Exit"}));
    QCOMPARE(control<QAction>(QStringLiteral("mnuFileReload"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    QCOMPARE(control<QAction>(QStringLiteral("mnuFileLoad"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(control<QAction>(QStringLiteral("mnuFileSave"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    // About is not among the File menu's actions compared above; it is looked up by name on its
    // own.
    QCOMPARE(control<QAction>(QStringLiteral("mnuFileAbout"))->text(), QStringLiteral("&About"));
}

void TestEditor::startsEmptyOnTheGeneralPage()
{
    // Goes through whatever boxes the window has and not a list of names, so a box added later is
    // covered too.
    for (TextBox *textBox : editor_->findChildren<TextBox *>())
        QVERIFY2(textBox->text().isEmpty(), qPrintable(textBox->objectName()));
    for (QCheckBox *checkBox : editor_->findChildren<QCheckBox *>())
        QVERIFY2(!checkBox->isChecked(), qPrintable(checkBox->objectName()));
    QCOMPARE(tabStrip()->currentIndex(), 0);
    verifyShownPage(0);
    QCOMPARE(editor_->loadedFileName(), QString());
}

void TestEditor::focusMovesThroughTheShownPageInOrder_data()
{
    // The Dog's boxes come in exactly the reverse of the Boy's order, with the skill added at the
    // end. The rows keep that order as it is, though it does not follow the layout.
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("General") << 0
                             << QStringList{"chkFormulas", "chkIng", "chkSp", "chkWeap", "txtPetals",
                                            "txtJewel", "txtGold", "txtCredit", "chkItems"};
    QTest::newRow("Boy") << 1
                         << QStringList{"txtAttack(0)", "txtDefense(0)", "txtMDEF(0)", "txtEvade(0)", "txtHit(0)",
                                        "txtLevel(0)", "txtHPR(0)", "txtHPL(0)"};
    QTest::newRow("Dog") << 2
                         << QStringList{"txtHPL(1)", "txtHPR(1)", "txtLevel(1)", "txtHit(1)", "txtEvade(1)",
                                        "txtMDEF(1)", "txtDefense(1)", "txtAttack(1)", "txtSkill"};
}

void TestEditor::focusMovesThroughTheShownPageInOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);
    // Tab moves the focus, and focusWidget() gives a widget, only while the window is active.
    QApplication::setActiveWindow(editor_.get());
    QVERIFY(QTest::qWaitForWindowActive(editor_.get()));
    tabStrip()->setCurrentIndex(page);
    tabStrip()->setFocus();
    QStringList visited;
    // One step more than there are controls: the last Tab has to leave the page and come back to
    // the tab strip. That proves the boxes of the parked pages are passed over.
    for (int step = 0; step <= order.size(); ++step) {
        // The key goes to whatever has the focus now, so the walk follows the real chain and not
        // the expected one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited += QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order + QStringList{"tbsOptions"});
}

void TestEditor::clickingATabShowsItsPage_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("shown");
    QTest::newRow("Boy") << QList<int>{1} << 1;
    QTest::newRow("Dog") << QList<int>{2} << 2;
    // Two clicks show that a page once parked comes back to its place and is enabled again.
    QTest::newRow("back to General") << QList<int>{2, 0} << 0;
    QTest::newRow("the selected tab again") << QList<int>{0} << 0;
    QTest::newRow("Dog twice") << QList<int>{2, 2} << 2;
}

void TestEditor::clickingATabShowsItsPage()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, shown);
    // The focus starts in a box, so finding it on the tab strip afterwards is the click's doing.
    box(QStringLiteral("txtGold"))->setFocus();
    for (int tab : clicks)
        QTest::mouseClick(tabStrip(), Qt::LeftButton, {}, tabStrip()->tabRect(tab).center());
    QCOMPARE(tabStrip()->currentIndex(), shown);
    verifyShownPage(shown);
    // The click gave the tab strip the focus, so Ctrl+Tab goes on from it.
    QVERIFY(tabStrip()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    // After the last page comes the first: from the Dog's page, (2 + 1) % 3 is 0.
    QCOMPARE(tabStrip()->currentIndex(), (shown + 1) % 3);
}

void TestEditor::ctrlTabOnTheTabStrip_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("focusInABox");
    QTest::addColumn<int>("to");
    QTest::newRow("General to Boy") << 0 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 1;
    QTest::newRow("Boy to Dog") << 1 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 2;
    QTest::newRow("Dog wraps to General") << 2 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 0;
    // With Shift held, Qt reports the key as Key_Backtab and not as Key_Tab, so the row sends it
    // that way.
    QTest::newRow("Ctrl+Shift+Tab does nothing")
        << 1 << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false << 1;
    QTest::newRow("Ctrl+Alt+Tab does nothing")
        << 1 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << false << 1;
    // The key goes to a box on the Boy's page, where it must not turn the page.
    QTest::newRow("not from a box") << 1 << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 1;
}

void TestEditor::ctrlTabOnTheTabStrip()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, focusInABox);
    QFETCH(int, to);
    tabStrip()->setCurrentIndex(from);
    // The cast gives both branches one type; a TextBox pointer and a QTabBar pointer have no
    // common one by themselves.
    QWidget *target = focusInABox ? static_cast<QWidget *>(box(QStringLiteral("txtAttack(0)"))) : tabStrip();
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCOMPARE(tabStrip()->currentIndex(), to);
    // The page must match the selected tab even where the key did nothing.
    verifyShownPage(to);
}

void TestEditor::typingLimitBindsTypingOnly()
{
    loadFixture();
    tabStrip()->setCurrentIndex(2);
    TextBox *hp = box(QStringLiteral("txtHPL(1)"));
    // Loading is not bound by the limit of three characters: the file's value is shown whole.
    QCOMPARE(hp->text(), QStringLiteral("65535"));
    hp->setCursorPosition(5);
    QTest::keyClick(hp, Qt::Key_7);
    QCOMPARE(hp->text(), QStringLiteral("65535"));
    QTest::keyClick(hp, Qt::Key_Backspace);
    QCOMPARE(hp->text(), QStringLiteral("6553"));
    // A digit typed in the middle is refused as well, so the limit is about the length reached and
    // not about the cursor's place.
    hp->setCursorPosition(1);
    QTest::keyClick(hp, Qt::Key_7);
    QCOMPARE(hp->text(), QStringLiteral("6553"));
    // Deleting works at any length. From 6553 with the cursor after the 6, the first 5 goes and
    // 653 is left.
    QTest::keyClick(hp, Qt::Key_Delete);
    QCOMPARE(hp->text(), QStringLiteral("653"));
    QCOMPARE(hp->cursorPosition(), 1);
    // The first digit replaces the whole selection, which leaves room for two more; 4 and 5 are
    // refused.
    hp->selectAll();
    QTest::keyClicks(hp, QStringLiteral("12345"));
    QCOMPARE(hp->text(), QStringLiteral("123"));
    // A paste that is too long is cut to what fits and not refused as a whole: 4567 becomes 456.
    QGuiApplication::clipboard()->setText(QStringLiteral("4567"));
    hp->clear();
    QTest::keyClick(hp, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(hp->text(), QStringLiteral("456"));

    // Another box with another limit, to show that three is not built in for all.
    tabStrip()->setCurrentIndex(0);
    TextBox *gold = box(QStringLiteral("txtGold"));
    gold->clear();
    QTest::keyClicks(gold, QStringLiteral("123456789"));
    QCOMPARE(gold->text(), QStringLiteral("1234567"));
}

// A box holding more than its limit (a loaded 255 in a two-character level
// box) may be shortened, but no edit may change what it holds otherwise.
void TestEditor::overLongBoxOnlyShortensAndUndoes()
{
    // The Dog's level is changed in the file before the load, because 255 cannot be typed into a
    // box of two characters.
    QByteArray state = readAll(stateName_);
    state[5805] = char(255);
    writeAll(stateName_, state);
    loadFixture();
    tabStrip()->setCurrentIndex(2);
    TextBox *level = box(QStringLiteral("txtLevel(1)"));
    QCOMPARE(level->text(), QStringLiteral("255"));

    // Typing 6 over the last digit would leave the length at three, but 256 still exceeds the
    // limit. The box must keep 255, the selected digit included.
    level->setSelection(2, 1);
    QTest::keyClick(level, Qt::Key_6);
    QCOMPARE(level->text(), QStringLiteral("255"));
    QGuiApplication::clipboard()->setText(QStringLiteral("9"));
    // The same rule for a paste in the middle: 295 would be no longer than before, yet it is
    // refused.
    level->setSelection(1, 1);
    QTest::keyClick(level, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(level->text(), QStringLiteral("255"));

    // Deleting the middle digit gives 25, which is within the limit.
    level->setSelection(1, 1);
    QTest::keyClick(level, Qt::Key_Delete);
    QCOMPARE(level->text(), QStringLiteral("25"));
    // Undo may bring back a text over the limit, since it was there before. Redo then shortens it
    // again.
    QTest::keyClick(level, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(level->text(), QStringLiteral("255"));
    QTest::keyClick(level, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(level->text(), QStringLiteral("25"));
}

void TestEditor::textArrivesByOneRule_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QStringList ways{"typing", "Ctrl+V", "Shift+Insert", "middle click", "drop", "input method"};
    for (const QString &way : ways) {
        // "4567" arrives at the end of a box of three characters.
        QTest::addRow("%s, what fits", qPrintable(way)) << way << "1" << "145";
        // Six ways with two cases each, and the same expected text whatever the way: 1 has room
        // for 45 and drops 67, while 123 takes nothing.
        QTest::addRow("%s, into a full box", qPrintable(way)) << way << "123" << "123";
    }
}

void TestEditor::textArrivesByOneRule()
{
    QFETCH(QString, way);
    QFETCH(QString, before);
    QFETCH(QString, after);
    tabStrip()->setCurrentIndex(1);
    TextBox *hp = box(QStringLiteral("txtHPL(0)"));
    hp->setText(before);
    hp->setFocus();
    // Puts the cursor at the end without selecting, as the arriving text has to follow what is
    // there.
    hp->end(false);
    const QString arriving = QStringLiteral("4567");
    // Three pixels inside the right edge, past the last digit, so a click or a drop there lands at
    // the end of the text.
    const QPoint end(hp->width() - 3, hp->height() / 2);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (way == QLatin1String("typing")) {
        QTest::keyClicks(hp, arriving);
    } else if (way == QLatin1String("Ctrl+V")) {
        clipboard->setText(arriving);
        QTest::keyClick(hp, Qt::Key_V, Qt::ControlModifier);
    } else if (way == QLatin1String("Shift+Insert")) {
        clipboard->setText(arriving);
        QTest::keyClick(hp, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (way == QLatin1String("middle click")) {
        // The selection pasted by the middle button exists on some platforms only; elsewhere the
        // rows are skipped and do not fail.
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no selection to paste");
        clipboard->setText(arriving, QClipboard::Selection);
        QTest::mouseClick(hp, Qt::MiddleButton, {}, end);
    } else if (way == QLatin1String("drop")) {
        QMimeData data;
        data.setText(arriving);
        // A drop is preceded by an enter event in real use, so the box must have accepted that one
        // first.
        QDragEnterEvent enter(end, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(hp, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(end, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        // The source proposes a move, which would let it delete the dragged text. The box has to
        // turn it into something weaker.
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(hp, &drop);
        // The source may delete what it dragged only when all of it was taken.
        QCOMPARE(drop.isAccepted(), after != before);
        // Of 4567 the box takes only 45, so the result is a copy and the source keeps its text. A
        // full box takes nothing, and the action is to be ignored.
        QCOMPARE(drop.dropAction(), after != before ? Qt::CopyAction : Qt::IgnoreAction);
    } else if (way == QLatin1String("input method")) {
        // Input methods hand over a finished string in one event, past the key handling, so the
        // limit has to hold there too.
        QInputMethodEvent commit;
        commit.setCommitString(arriving);
        QApplication::sendEvent(hp, &commit);
    }
    QCOMPARE(hp->text(), after);
}

void TestEditor::markKeepsTextLegible_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark") << QColor(0x23, 0x26, 0x29) << QColor(0xef, 0xf0, 0xf1);
    // Grey text starts with less contrast than black, which leaves the tint less room before the
    // text becomes hard to read.
    QTest::newRow("grey on white") << QColor(Qt::white) << QColor(0x59, 0x59, 0x59);
}

void TestEditor::markKeepsTextLegible()
{
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    const QColor tint = markTint(palette);
    QVERIFY(tint != base);
    // 4.5 to 1 is the least contrast that the WCAG guidelines ask for in text of normal size.
    QVERIFY2(contrastRatio(tint, text) >= 4.5, qPrintable(QString::number(contrastRatio(tint, text))));

    // A marked box takes the tint of the palette it is shown in, and follows
    // a change of it.
    TextBox *gold = box(QStringLiteral("txtGold"));
    // The box is marked before the palette changes, so the comparison below proves that the tint
    // is worked out again and not kept from the old palette.
    gold->setText(QStringLiteral("12abc"));
    control(QStringLiteral("picOptions(0)"))->setPalette(palette);
    QCOMPARE(gold->palette().color(QPalette::Base), tint);
    QCOMPARE(gold->palette().color(QPalette::Text), text);
    // Once the text is a plain number again, the box must go back to the new palette's base and
    // not to the one it had at the start.
    gold->setText(QStringLiteral("12"));
    QCOMPARE(gold->palette().color(QPalette::Base), base);
}

void TestEditor::boxesAreNamedAndMarked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("label");  // empty: the box has none of its own
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");  // empty: not marked
    QTest::newRow("gold") << "txtGold" << "General: # Gold" << "Label1(2)" << "48210" << "";
    QTest::newRow("gold with letters") << "txtGold" << "General: # Gold" << "Label1(2)" << "12abc" << "reads as 12";
    // A level is one byte, so 256 is one too many and a save refuses it.
    QTest::newRow("Dog level") << "txtLevel(1)" << "Dog: Level" << "Label4(6)" << "256"
                               << "a save will refuse this: 256 is not between 0 and 255";
    // A negative number wraps around in two bytes: 65536 - 5 is 65531, and the tooltip says so
    // before a save does it.
    QTest::newRow("Boy left HP") << "txtHPL(0)" << "Boy: HP (left)" << "Label3(0)" << "-5" << "a save stores 65531";
    // The right HP box shares the row's caption with the left one, so its accessible name has to
    // tell them apart. 300 is stored as it reads and gets no mark.
    QTest::newRow("Boy right HP") << "txtHPR(0)" << "Boy: HP (right)" << "" << "300" << "";
    // A half goes to the even neighbour, so 2.5 is stored as 2 and not as 3.
    QTest::newRow("skill") << "txtSkill" << "Dog: Atk Skill" << "Label4(12)" << "2.5" << "a save stores 2";
}

void TestEditor::boxesAreNamedAndMarked()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    TextBox *textBox = box(name);
    QCOMPARE(textBox->accessibleName(), accessibleName);
    if (!label.isEmpty()) {
        auto *caption = control<QLabel>(label);
        // The buddy ties the caption to its box for shortcuts and for screen readers.
        QCOMPARE(caption->buddy(), textBox);
        // The caption's text starts on the line the box's text starts on,
        // as the box draws it.
        lengthTypedInto(textBox);  // shows its page
        // Paints at once, so that the cursor rectangle asked for next fits the box as it is drawn
        // now.
        textBox->repaint();
        const int captionTop = caption->mapTo(editor_.get(), caption->contentsRect().topLeft()).y();
        // The cursor stands as high as the text line, so its top tells where the box's text
        // begins. Both tops are mapped to the window, since caption and box have origins of their
        // own.
        const QRect cursor = textBox->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QCOMPARE(captionTop, textBox->mapTo(editor_.get(), cursor.topLeft()).y());
    }
    // Set after the alignment check, which leaves typed digits in the box.
    textBox->setText(text);
    // A marked box is tinted.
    QCOMPARE(textBox->palette().color(QPalette::Active, QPalette::Base) !=
                 QApplication::palette().color(QPalette::Active, QPalette::Base),
             !toolTip.isEmpty());
    QCOMPARE(textBox->toolTip(), toolTip);
}

// Every box, as assistive technology asks for it, has the design's name,
// and no two share one.
void TestEditor::everyBoxHasItsDesignName()
{
    QSet<QString> names;
    for (const savestate::Field &field : savestate::fields()) {
        // Asks through the accessibility interface, as a screen reader would, and not through the
        // widget's own property.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box(QString::fromLatin1(field.box)));
        const QString name = face->text(QAccessible::Name);
        QCOMPARE(name, QString::fromStdString(form::accessibleName(field.box)));
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
    }
    // With no name seen twice, as many names as fields means that each field has one.
    QCOMPARE(names.size(), qsizetype(savestate::fieldCount));
}

void TestEditor::loadFillsEveryBox()
{
    // Read straight from the file's bytes by the core, so the window's texts are compared with
    // something the window did not make.
    savestate::FieldTexts expected;
    savestate::readFieldTexts(spanOf(readAll(stateName_)), expected);
    loadFixture();
    QCOMPARE(dialogs_->shownFilters, QStringList{"Zsnes Savestates (*.zs*)"});
    for (std::size_t i = 0; i < savestate::fieldCount; ++i)
        QCOMPARE(box(QString::fromLatin1(savestate::fields()[i].box))->text(), qs(expected[i]));
    QVERIFY(dialogs_->warnings.isEmpty());
}

void TestEditor::cancelledOrFailedLoadChangesNothing_data()
{
    QTest::addColumn<QString>("choice");  // relative to the test folder; "" cancels
    QTest::addColumn<QString>("warning");
    QTest::newRow("cancelled") << "" << "";
    QTest::newRow("missing") << "gone.zs1" << "gone.zs1: does not exist";
    // The least size follows from the last byte in use: init sets offset 23413, so a file must
    // hold 23,414 bytes.
    QTest::newRow("short") << "short.zs1" << "short.zs1: holds 100 bytes; a savestate holds at least 23,414 bytes";
    QTest::newRow("folder") << "folder.zs1" << "folder.zs1: is a folder";
}

void TestEditor::cancelledOrFailedLoadChangesNothing()
{
    QFETCH(QString, choice);
    QFETCH(QString, warning);
    // The short file and the folder are made for every row, though each row needs at most one of
    // them.
    writeAll(dir_.filePath(QStringLiteral("short.zs1")), fixtureState(100));
    QDir(dir_.path()).mkpath(QStringLiteral("folder.zs1"));
    loadFixture();
    // An edit and a tick are made first. A load that failed halfway and cleared or refilled
    // something would show in one of them.
    box(QStringLiteral("txtGold"))->setText(QStringLiteral("typed"));
    editor_->findChild<QCheckBox *>(QStringLiteral("chkSp"))->setChecked(true);

    dialogs_->filesToChoose = {choice.isEmpty() ? QString() : dir_.filePath(choice)};
    dialogs_->answerYes = true;  // discard the edits: then nothing is chosen or loaded
    editor_->mnuFileLoad_Click();
    // The question comes before the dialog, so it is asked even when the choice is then cancelled.
    QCOMPARE(dialogs_->questions, QStringList{QStringLiteral("Discard your changes to %1?").arg(stateName_)});
    QCOMPARE(box(QStringLiteral("txtGold"))->text(), QStringLiteral("typed"));
    QCOMPARE(editor_->loadedFileName(), stateName_);
    QVERIFY(editor_->findChild<QCheckBox *>(QStringLiteral("chkSp"))->isChecked());
    if (warning.isEmpty()) {
        QVERIFY(dialogs_->warnings.isEmpty());
    } else {
        QCOMPARE(dialogs_->warnings.size(), 1);
        // filePath() merely puts the folder in front of the row's text, which gives the full path
        // followed by the reason, just as the warning has them.
        QVERIFY2(dialogs_->warnings.first().contains(dir_.filePath(warning)), qPrintable(dialogs_->warnings.first()));
    }
}

void TestEditor::saveBeforeLoadDoesNothing()
{
    const QByteArray before = readAll(stateName_);
    box(QStringLiteral("txtGold"))->setText(QStringLiteral("5"));
    editor_->findChild<QCheckBox *>(QStringLiteral("chkItems"))->setChecked(true);
    // The savestate exists on disk, but nothing was loaded, so Save has no file to write. It does
    // not ask for one and does not complain.
    editor_->mnuFileSave_Click();
    QCOMPARE(readAll(stateName_), before);
    QVERIFY(dialogs_->warnings.isEmpty());
    QCOMPARE(box(QStringLiteral("txtGold"))->text(), QStringLiteral("5"));
}

void TestEditor::saveWritesTheLoadedFileAndShowsStoredValues()
{
    const QByteArray before = readAll(stateName_);
    loadFixture();
    tabStrip()->setCurrentIndex(2);
    // 30.5 lies halfway and goes to the even 30. The boxes on the other two pages are changed as
    // well, to show that a save writes parked pages too.
    box(QStringLiteral("txtLevel(1)"))->setText(QStringLiteral("30.5"));
    box(QStringLiteral("txtLevel(0)"))->setText(QStringLiteral("12"));
    box(QStringLiteral("txtGold"))->setText(QStringLiteral("1e3"));
    // The shortcut goes through the menu's action and not straight to the handler, so the
    // connection between them is tested as well.
    QTest::keyClick(editor_.get(), Qt::Key_S, Qt::ControlModifier);

    QVERIFY(dialogs_->warnings.isEmpty());
    const QByteArray after = readAll(stateName_);
    QCOMPARE(after.at(5805), char(30));
    QCOMPARE(after.at(5731), char(12));
    // 1e3 is 1000, or 0x3E8, stored in three bytes with the lowest first. The length is given
    // because the literal holds a zero byte.
    QCOMPARE(after.mid(5855, 3), QByteArray("\xE8\x03\x00", 3));
    // After the save the boxes show the numbers as stored, not as typed.
    QCOMPARE(box(QStringLiteral("txtLevel(1)"))->text(), QStringLiteral("30"));
    QCOMPARE(box(QStringLiteral("txtGold"))->text(), QStringLiteral("1000"));
    // The backup is the version from before the save, byte for byte.
    QCOMPARE(readAll(stateName_ + QStringLiteral(".bak")), before);
    QCOMPARE(tabStrip()->currentIndex(), 2);
}

void TestEditor::titleTellsTheFileAndWhetherTheBoxesDiffer_data()
{
    QTest::addColumn<QString>("fileName");  // in the test folder
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shownTitle");
    const QString design = QStringLiteral("Vantorra Editor v1.0");
    const QString loaded = QStringLiteral("slot.zs1 \u2014 ") + design;
    // The star stands right after the file's name, ahead of the dash.
    const QString marked = QStringLiteral("slot.zs1* \u2014 ") + design;
    QTest::newRow("before a load") << "slot.zs1" << QStringList{} << design;
    QTest::newRow("an edit before a load") << "slot.zs1" << QStringList{"edit"} << design;
    QTest::newRow("loaded") << "slot.zs1" << QStringList{"load"} << loaded;
    QTest::newRow("edited") << "slot.zs1" << QStringList{"load", "edit"} << marked;
    QTest::newRow("edited back") << "slot.zs1" << QStringList{"load", "edit", "edit back"} << loaded;
    QTest::newRow("saved") << "slot.zs1" << QStringList{"load", "edit", "save"} << loaded;
    QTest::newRow("a save that changes no byte") << "slot.zs1" << QStringList{"load", "edit to the same number", "save"} << loaded;
    QTest::newRow("a refused save") << "slot.zs1" << QStringList{"load", "edit out of range", "save"} << marked;
    QTest::newRow("reloaded, discarding") << "slot.zs1" << QStringList{"load", "edit", "answer yes", "reload"} << loaded;
    // Nothing here sets the answer to Yes, so the reload's question is answered No and the edit
    // stays.
    QTest::newRow("reload refused") << "slot.zs1" << QStringList{"load", "edit", "reload"} << marked;
    QTest::newRow("a fill ticked") << "slot.zs1" << QStringList{"load", "tick"} << marked;
    QTest::newRow("a failed load keeps it") << "slot.zs1" << QStringList{"load", "edit", "load a missing file"} << marked;
    // Qt replaces "[*]" in a window title by its own mark, so a file name holding these characters
    // has to come through unchanged. The line break in the name must be shown as a backslash and
    // n.
    QTest::newRow("an odd name") << "odd[*]\n.zs1" << QStringList{"load", "edit"}
                                 << QStringLiteral("odd[*]\\n.zs1* \u2014 ") + design;
}

// The title names the loaded file and marks it while a save would change
// it, as desktop programs do.
void TestEditor::titleTellsTheFileAndWhetherTheBoxesDiffer()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, steps);
    QFETCH(QString, shownTitle);
    const QString stateName = dir_.filePath(fileName);
    // Only the odd name needs a copy; the other rows use the file init wrote.
    if (stateName != stateName_)
        QVERIFY(QFile::copy(stateName_, stateName));
    TextBox *gold = box(QStringLiteral("txtGold"));
    QString loadedGold;
    // Steps run in order through the editor's own handlers, so a row reads as what a user does. An
    // unknown step would be passed over in silence, so the names must match exactly.
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("load")) {
            dialogs_->filesToChoose = {stateName};
            editor_->mnuFileLoad_Click();
            // Remembered so that a later step can type the very text the load showed.
            loadedGold = gold->text();
        } else if (step == QLatin1String("edit")) {
            gold->setText(QStringLiteral("7"));
        } else if (step == QLatin1String("edit back")) {
            gold->setText(loadedGold);
        } else if (step == QLatin1String("edit to the same number")) {
            gold->setText(loadedGold + QStringLiteral(".0"));
        } else if (step == QLatin1String("edit out of range")) {
            box(QStringLiteral("txtLevel(1)"))->setText(QStringLiteral("256"));
        } else if (step == QLatin1String("save")) {
            editor_->mnuFileSave_Click();
        } else if (step == QLatin1String("reload")) {
            editor_->mnuFileReload_Click();
        } else if (step == QLatin1String("answer yes")) {
            dialogs_->answerYes = true;
        } else if (step == QLatin1String("tick")) {
            editor_->findChild<QCheckBox *>(QStringLiteral("chkFormulas"))->setChecked(true);
        } else if (step == QLatin1String("load a missing file")) {
            dialogs_->filesToChoose = {dir_.filePath(QStringLiteral("gone.zs1"))};
            editor_->mnuFileLoad_Click();
        }
    }
    // The native window has the title after Qt has put in or left out its mark; windowTitle()
    // would still give the text with the placeholder.
    QCOMPARE(editor_->windowHandle()->title(), shownTitle);
    // A star followed by a space appears in the marked titles only. In the odd name the star is
    // followed by a bracket.
    QCOMPARE(editor_->isWindowModified(), shownTitle.contains(QLatin1String("* ")));
    if (stateName != stateName_)
        QVERIFY(QFile::remove(stateName));
}

void TestEditor::savedButToldWhatWentWrongAfter_data()
{
    // The trouble picks the system call that fails, and the reason is the text expected after the
    // file's name.
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("reason");
    QTest::newRow("backup not kept") << "backup not kept"
                                     << "was saved, but the old version could not be kept as slot.zs1.bak: input/output error";
    QTest::newRow("folder not synced") << "folder not synced"
                                       << "was saved, but its folder could not be synced to disk: input/output error";
    QTest::newRow("mark not stored") << "mark not stored"
                                     << "was saved, but the note that this program wrote it could not be stored "
                                        "(input/output error), so the next save keeps this version as the backup";
    QTest::newRow("not read back") << "not read back"
                                   << "was saved, but reading it back failed: input/output error; the boxes show "
                                      "what was written";
    QTest::newRow("written again right after")
        << "written again right after"
        << "was saved, but another program wrote it again right after, so the file now holds that program's "
           "version";
}

// A save that wrote the file but met trouble afterwards says "Saved, but"
// with the trouble in the core's words, and the boxes show what the file
// holds: what the save wrote, or the version another program wrote right
// after it.
void TestEditor::savedButToldWhatWentWrongAfter()
{
    QFETCH(QString, trouble);
    QFETCH(QString, reason);
    loadFixture();
    const QString loadedGold = box(QStringLiteral("txtGold"))->text();
    // 12.4 is stored as 12, so a box showing 12 proves that it was filled again from what was
    // written.
    box(QStringLiteral("txtLevel(0)"))->setText(QStringLiteral("12.4"));  // saved as 12
    QByteArray emulatorState = fixtureState();
    emulatorState[5731] = char(50);  // the Boy's level

    // Save opens the file by its name three times: to see whether another
    // program wrote it since the load, to read it, and to read it back.
    const int readBackOpen = 3;
    FaultySystem system;
    // Makes the nth call of one kind fail with EIO, the "input/output error" of the expected
    // texts. The counts below follow the order of calls within one save, so a change of that order
    // needs new counts here.
    const auto failing = [&](Call call, int nth) {
        FaultySystem::Fault fault(call, nth);
        fault.error = EIO;
        system.add(fault);
    };
    if (trouble == QLatin1String("backup not kept")) {
        failing(Call::Rename, 1);    // the old version into the backup
        failing(Call::Exchange, 2);  // the commit's undo
    } else if (trouble == QLatin1String("folder not synced")) {
        failing(Call::Sync, 3);
    } else if (trouble == QLatin1String("mark not stored")) {
        failing(Call::SetAttribute, 1);
    } else if (trouble == QLatin1String("not read back")) {
        failing(Call::OpenByPath, readBackOpen);
    } else {
        FaultySystem::Fault readBack(Call::OpenByPath, readBackOpen);
        // Writes the emulator's version when the save opens the file to read it back, which is
        // after its own version was put there. That is the moment between writing and reading
        // which a user could not hit on purpose.
        readBack.before = [&] { writeAll(stateName_, emulatorState); };
        system.add(readBack);
    }
    {
        // The faults hold for this block alone, so the checks below read the file without them.
        const savestate::posix::SystemOverride faulty(system);
        editor_->mnuFileSave_Click();
    }

    // Comparing the whole list proves that there is one warning, with the full path and the reason
    // in it.
    QCOMPARE(dialogs_->warnings, QStringList{QStringLiteral("Saved, but with a warning.\n\n%1: %2").arg(stateName_, reason)});
    const bool emulatorWrote = trouble == QLatin1String("written again right after");
    QCOMPARE(box(QStringLiteral("txtLevel(0)"))->text(), emulatorWrote ? QStringLiteral("50") : QStringLiteral("12"));
    // Where the save kept the last word the file holds 12; where the emulator wrote after it, 50
    // stands, and the box shows the same.
    QCOMPARE(readAll(stateName_).at(5731), emulatorWrote ? char(50) : char(12));
    QCOMPARE(box(QStringLiteral("txtGold"))->text(), loadedGold);
    // Whatever went wrong, the boxes agree with the file afterwards, so the title has no mark and
    // another save has nothing to do.
    QVERIFY(!editor_->isWindowModified());
    QVERIFY(dialogs_->questions.isEmpty());
}

void TestEditor::refusedSaveIsExplainedAndKeepsTheTexts_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    // One row for each width: a level takes 0 to 255, two bytes take -256 to 65,535 and three
    // bytes take -256 to 16,777,215.
    QTest::newRow("Dog level") << "txtLevel(1)" << "256" << "Dog: Level: 256 is not between 0 and 255";
    QTest::newRow("Boy attack") << "txtAttack(0)" << "-300" << "Boy: Attack: -300 is not between -256 and 65,535";
    QTest::newRow("gold") << "txtGold" << "1E999" << "General: # Gold: 1E999 is not between -256 and 16,777,215";
}

void TestEditor::refusedSaveIsExplainedAndKeepsTheTexts()
{
    QFETCH(QString, boxName);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    loadFixture();
    const QByteArray before = readAll(stateName_);
    box(boxName)->setText(text);
    editor_->mnuFileSave_Click();

    QCOMPARE(dialogs_->warnings.size(), 1);
    QVERIFY2(dialogs_->warnings.first().contains(warning), qPrintable(dialogs_->warnings.first()));
    // The refused text stays for the user to correct, and is not replaced by the file's value.
    QCOMPARE(box(boxName)->text(), text);
    QCOMPARE(readAll(stateName_), before);
}

// A savestate another program deleted can be saved again, from the version
// loaded, with the boxes' values.
void TestEditor::deletedFileIsSavedAgain()
{
    loadFixture();
    // Taken before the file is removed, as it is the only source for the comparison at the end.
    const QByteArray before = readAll(stateName_);
    QVERIFY(QFile::remove(stateName_));
    // Runs the event loop until the watcher has reported the deletion. The notice must come before
    // the save, so that the warnings are in a known order.
    QTRY_COMPARE(dialogs_->warnings.size(), 1);
    QVERIFY(dialogs_->warnings.first().contains(QLatin1String("was deleted or moved by another program")));
    box(QStringLiteral("txtLevel(0)"))->setText(QStringLiteral("12"));
    dialogs_->answerYes = true;
    editor_->mnuFileSave_Click();
    QCOMPARE(dialogs_->questions,
             QStringList{QStringLiteral("%1 was deleted or moved by another program.\n\nWrite it again, from the "
                                        "version loaded, with the values shown here?")
                             .arg(stateName_)});
    // Apart from the Boy's level, the new file must equal the one that was deleted, though no copy
    // was left on disk.
    QByteArray expected = before;
    expected[5731] = char(12);
    QCOMPARE(readAll(stateName_), expected);
    QVERIFY(dialogs_->warnings.last().contains(QLatin1String("was written again")));
    QVERIFY(!editor_->isWindowModified());
}

void TestEditor::checkBoxesChooseTheFills_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QList<int>>("filledOffsets");  // the first byte of each range that must be filled
    // "items" has two offsets because that one check box fills two separate ranges.
    QTest::newRow("none") << QStringList{} << QList<int>{};
    QTest::newRow("formulas") << QStringList{"chkFormulas"} << QList<int>{11883};
    QTest::newRow("special") << QStringList{"chkSp"} << QList<int>{11893};
    QTest::newRow("ingredients") << QStringList{"chkIng"} << QList<int>{12050};
    QTest::newRow("weapons") << QStringList{"chkWeap"} << QList<int>{12013};
    QTest::newRow("items") << QStringList{"chkItems"} << QList<int>{12072, 12586};
    QTest::newRow("all five") << QStringList{"chkFormulas", "chkSp", "chkIng", "chkWeap", "chkItems"}
                              << QList<int>{11883, 11893, 12050, 12013, 12072, 12586};
}

void TestEditor::checkBoxesChooseTheFills()
{
    QFETCH(QStringList, checked);
    QFETCH(QList<int>, filledOffsets);
    // The value that each range's first byte takes when filled. The ranges do not share one value,
    // so a fill written with another's value is noticed.
    const QMap<int, char> fillByte{{11883, char(255)}, {11893, char(255)}, {12050, char(99)},
                                   {12013, char(255)}, {12072, char(99)}, {12586, char(0x0F)}};
    loadFixture();
    for (const QString &name : checked)
        editor_->findChild<QCheckBox *>(name)->setChecked(true);
    // Read after the load and before the save, to know what an unticked range must keep.
    const QByteArray before = readAll(stateName_);
    editor_->mnuFileSave_Click();
    const QByteArray after = readAll(stateName_);
    // Looks at every range in every row, so a fill that was not ticked but written all the same
    // fails as well.
    for (auto fill = fillByte.cbegin(); fill != fillByte.cend(); ++fill) {
        const char expected = filledOffsets.contains(fill.key()) ? fill.value() : before.at(fill.key());
        QCOMPARE(after.at(fill.key()), expected);
    }
    // A save leaves the ticks as the user set them.
    for (QCheckBox *checkBox : editor_->findChildren<QCheckBox *>())
        QCOMPARE(checkBox->isChecked(), checked.contains(checkBox->objectName()));
}

void TestEditor::changeOnDiskIsReportedAndSaveAsks_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("keep the new file") << false;
    QTest::newRow("overwrite it") << true;
}

void TestEditor::changeOnDiskIsReportedAndSaveAsks()
{
    QFETCH(bool, overwrite);
    loadFixture();
    // A save of our own is no change from outside: once the watcher has
    // reported it, nothing was said.
    QSignalSpy watched(editor_->findChild<FileWatch *>(), &FileWatch::changed);
    box(QStringLiteral("txtGold"))->setText(QStringLiteral("5"));
    editor_->mnuFileSave_Click();
    // Waits until the watcher has really seen the save. Without that, the two checks below would
    // pass just because nothing had arrived yet.
    QVERIFY(watched.wait());
    QVERIFY(dialogs_->warnings.isEmpty());
    QVERIFY(dialogs_->questions.isEmpty());

    QByteArray emulatorState = fixtureState();
    emulatorState[5731] = char(50);
    writeAll(stateName_, emulatorState);
    QTRY_COMPARE(dialogs_->warnings.size(), 1);
    QVERIFY(dialogs_->warnings.first().contains(QLatin1String("has changed on disk")));

    // An edit of another value than the emulator's, to tell apart which version each byte comes
    // from.
    box(QStringLiteral("txtLevel(1)"))->setText(QStringLiteral("9"));
    dialogs_->answerYes = overwrite;
    editor_->mnuFileSave_Click();
    QCOMPARE(dialogs_->questions.size(), 1);
    // On No the file is the emulator's throughout. On Yes the Dog's level is the typed 9 and the
    // Boy's level goes back from 50 to the loaded one.
    QCOMPARE(readAll(stateName_).at(5805), overwrite ? char(9) : emulatorState.at(5805));
    // The values shown overwrite the emulator's, and its version is the backup.
    QCOMPARE(readAll(stateName_).at(5731), overwrite ? fixtureState().at(5731) : char(50));
    if (overwrite)
        QCOMPARE(readAll(stateName_ + QStringLiteral(".bak")), emulatorState);
}

void TestEditor::fileWithoutHeaderWarnsAndSaveAsks_data()
{
    QTest::addColumn<bool>("writeAnyway");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestEditor::fileWithoutHeaderWarnsAndSaveAsks()
{
    QFETCH(bool, writeAnyway);
    // A shell file's name fits the dialog's filter "*.zs*", so a user can pick one by mistake.
    const QString shellFile = dir_.filePath(QStringLiteral("setup.zsh"));
    makeOddFile(QStringLiteral("no header"), shellFile);
    const QByteArray before = readAll(shellFile);
    dialogs_->filesToChoose = {shellFile};
    editor_->mnuFileLoad_Click();
    QCOMPARE(dialogs_->warnings.size(), 1);
    QVERIFY(dialogs_->warnings.first().contains(QLatin1String("does not start like a Zsnes savestate")));

    box(QStringLiteral("txtGold"))->setText(QStringLiteral("5"));
    dialogs_->answerYes = writeAnyway;
    editor_->mnuFileSave_Click();
    QCOMPARE(dialogs_->questions.size(), 1);
    QVERIFY(dialogs_->questions.first().contains(QLatin1String("does not start like a Zsnes savestate")));
    // The count is still one: the save asks its question but does not repeat the load's warning.
    QCOMPARE(dialogs_->warnings.size(), 1);
    QCOMPARE(readAll(shellFile) == before, !writeAnyway);
    // On No nothing is written, a backup included. On Yes the old content is kept beside the file.
    QCOMPARE(QFile::exists(shellFile + QStringLiteral(".bak")), writeAnyway);
}

void TestEditor::aboutShowsTheCredits()
{
    editor_->mnuFileAbout_Click();
    QCOMPARE(dialogs_->informationTitles, QStringList{"Vantorra Save State Editor"});
    const QString text = dialogs_->informationTexts.first();
    // The text is divided by carriage return and line feed together; the last check of this test
    // makes sure that no bare line feed is left.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.first(), QStringLiteral("Hello, and thank you for using Vantorra Editor!"));
    // A text ending in a line break would leave an empty last line in the dialog.
    QVERIFY(!lines.last().isEmpty());
    // The address is the build's (VANTORRA_HOMEPAGE) or none: never a stand-in.
    QVERIFY(!text.contains(QLatin1String("example."), Qt::CaseInsensitive));
    QVERIFY(!text.contains(QLatin1Char('@')));
    QVERIFY(!dialogs_->informationTexts.first().contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

void TestEditor::exitClosesTheWindow()
{
    loadFixture();
    box(QStringLiteral("txtGold"))->setText(QStringLiteral("1"));
    editor_->mnuFileExit_Click();
    QVERIFY(!editor_->isVisible());
    // Exit closes at once even with an edit in a box, and no question is asked.
    QVERIFY(dialogs_->questions.isEmpty());
}

void TestEditor::watchStaysAwakeAndReloadShowsTheChange_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("written in place") << "in place";
    QTest::newRow("deleted, then made again") << "deleted";
    QTest::newRow("replaced by a rename") << "renamed";
}

void TestEditor::watchStaysAwakeAndReloadShowsTheChange()
{
    QFETCH(QString, how);
    loadFixture();
    QByteArray emulatorState = fixtureState();
    // Two rounds, because a watch can end together with the file it was set on. The second notice
    // proves that it was set again after the first.
    for (int round = 1; round <= 2; ++round) {
        // 41 in the first round and 42 in the second, so a reload that showed the older version
        // would be noticed.
        emulatorState[5731] = char(40 + round);  // the Boy's level
        if (how == QLatin1String("deleted")) {
            QFile::remove(stateName_);
            // Gives the event loop time to see the file gone before it is there again.
            QTest::qWait(50);
            writeAll(stateName_, emulatorState);
        } else if (how == QLatin1String("renamed")) {
            const QString temporary = stateName_ + QStringLiteral(".new");
            writeAll(temporary, emulatorState);
            // QFile::rename does not replace an existing file, so the old one has to go first.
            QFile::remove(stateName_);
            QVERIFY(QFile::rename(temporary, stateName_));
        } else {
            writeAll(stateName_, emulatorState);
        }
        // A deletion seen before the new file came is told on its own.
        QTRY_VERIFY(!dialogs_->warnings.isEmpty() && dialogs_->warnings.last().contains(QLatin1String("has changed on disk")));
        QVERIFY(dialogs_->warnings.last().contains(QLatin1String("File > Reload (Ctrl+R)")));
        // Removes the change notices, however many equal ones came. What is left may tell of a
        // deletion and of nothing else.
        dialogs_->warnings.removeAll(dialogs_->warnings.last());
        for (const QString &warning : std::as_const(dialogs_->warnings))
            QVERIFY2(warning.contains(QLatin1String("was deleted or moved by another program")), qPrintable(warning));
        dialogs_->warnings.clear();
        // No box was edited, so the reload asks nothing and fills the boxes at once.
        QTest::keyClick(editor_.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(box(QStringLiteral("txtLevel(0)"))->text(), QString::number(40 + round));
    }
    // Time for a late notice about a version the reload has already shown. None may come.
    QTest::qWait(100);
    QVERIFY(dialogs_->warnings.isEmpty());
}

// A change seen while a dialog is open is told once that dialog has closed,
// never over it.
void TestEditor::changeNoticeWaitsForAnOpenDialog()
{
    loadFixture();
    QByteArray emulatorState = fixtureState();
    emulatorState[5731] = char(50);
    // Called by showInformation, so the file changes while About is open. The dialog's event loop
    // is played by qWait.
    dialogs_->whileShown = [&] {
        writeAll(stateName_, emulatorState);
        QTest::qWait(300);  // the watch sees the change meanwhile
        QVERIFY(dialogs_->warnings.isEmpty());
    };
    editor_->mnuFileAbout_Click();
    // The function holds references to this test's locals and must not run again after it.
    dialogs_->whileShown = nullptr;
    // The notice comes as the About command ends, with no further waiting.
    QCOMPARE(dialogs_->warnings.size(), 1);
    QVERIFY(dialogs_->warnings.first().contains(QLatin1String("has changed on disk")));
}

void TestEditor::reloadAsksBeforeDiscardingEdits_data()
{
    QTest::addColumn<bool>("discard");
    QTest::newRow("no keeps the edit") << false;
    QTest::newRow("yes shows the file") << true;
}

void TestEditor::reloadAsksBeforeDiscardingEdits()
{
    QFETCH(bool, discard);
    loadFixture();
    TextBox *petals = box(QStringLiteral("txtPetals"));
    // The text from the file, to compare with after Yes.
    const QString loaded = petals->text();
    petals->setText(QStringLiteral("555"));
    dialogs_->answerYes = discard;
    QTest::keyClick(editor_.get(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(dialogs_->questions, QStringList{QStringLiteral("Discard your changes to %1?").arg(stateName_)});
    QCOMPARE(petals->text(), discard ? loaded : QStringLiteral("555"));
    // The mark agrees with the boxes: gone once the edit is discarded, still there when it is
    // kept.
    QCOMPARE(editor_->isWindowModified(), !discard);
}

// A ticked fill the file lacks marks the title and tints its check box,
// with a tooltip that says a save will write it; one the file holds does not.
void TestEditor::tickedFillIsMarkedWhereASaveWouldWriteIt()
{
    QByteArray state = fixtureState();
    // Filling the weapons would write what these four bytes already hold, so this tick must leave
    // no trace while the other does.
    state.replace(12013, 4, QByteArray(4, char(255)));  // every weapon already had
    writeAll(stateName_, state);
    auto *formulas = editor_->findChild<QCheckBox *>(QStringLiteral("chkFormulas"));
    auto *weapons = editor_->findChild<QCheckBox *>(QStringLiteral("chkWeap"));
    // Ticked before any file is loaded. The title stays clean, because there is no file yet that
    // could lack anything.
    formulas->setChecked(true);
    weapons->setChecked(true);
    QVERIFY(!editor_->isWindowModified());
    loadFixture();
    // The load itself turns the tick into a pending change, without another click.
    QVERIFY(editor_->isWindowModified());
    // A check box normally lets its frame show through; the tint is seen only when it fills its
    // own background.
    QVERIFY(formulas->autoFillBackground());
    QCOMPARE(formulas->toolTip(), QStringLiteral("Save will write this into %1.").arg(stateName_));
    QVERIFY(formulas->palette().color(QPalette::Window) != weapons->palette().color(QPalette::Window));
    QVERIFY(!weapons->autoFillBackground());
    QVERIFY(weapons->toolTip().isEmpty());
    formulas->setChecked(false);
    // The ticked weapons alone do not mark the title.
    QVERIFY(!editor_->isWindowModified());
    QVERIFY(!formulas->autoFillBackground());
}

// After a refused save the focus is in the box the refusal names, on its
// page, ready to be typed over.
void TestEditor::refusedSaveFocusesTheBox()
{
    QApplication::setActiveWindow(editor_.get());
    QVERIFY(QTest::qWaitForWindowActive(editor_.get()));
    loadFixture();
    // The box lies on the Dog's page while General is shown, so the save has to turn the page
    // before it can set the focus.
    box(QStringLiteral("txtLevel(1)"))->setText(QStringLiteral("-1"));
    tabStrip()->setFocus();
    editor_->mnuFileSave_Click();
    QCOMPARE(dialogs_->warnings.size(), 1);
    QCOMPARE(tabStrip()->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), box(QStringLiteral("txtLevel(1)")));
    // "-1" already has the two characters the box allows, so 22 can only get in if the refused
    // text was selected.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("22"));
    QCOMPARE(box(QStringLiteral("txtLevel(1)"))->text(), QStringLiteral("22"));
}

void TestEditor::droppedFileOpens_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the window") << "frmEditor";
    QTest::newRow("a text box") << "txtGold";
    QTest::newRow("a label") << "Label1(0)";
    QTest::newRow("a frame") << "Frame3";
}

void TestEditor::droppedFileOpens()
{
    QFETCH(QString, target);
    // findChild looks below the editor and not at the editor itself, so the window needs its own
    // case.
    QWidget *widget = target == QLatin1String("frmEditor") ? editor_.get() : control(target);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(stateName_)});
    data.setText(stateName_);  // as file managers add
    const QPoint point(5, 5);
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // File managers may propose a move. The editor has to answer with a copy, or the source could
    // delete the savestate.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(widget, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // The file opens once the drop has been handled.
    QCOMPARE(editor_->loadedFileName(), QString());
    // Waits for the event loop, where the opening takes place after the drop has returned.
    QTRY_COMPARE(editor_->loadedFileName(), stateName_);
    QCOMPARE(box(QStringLiteral("txtHPL(1)"))->text(), QStringLiteral("65535"));
    // The path came along as text too. A slash in the box would mean that it was inserted as if it
    // had been typed.
    QCOMPARE(box(QStringLiteral("txtGold"))->text().contains(u'/'), false);
}

// A drop that carries no local file (a web address, plain text) is refused
// by the window; one that only allows a move is refused too, so that the
// source never deletes a file the editor only reads.
void TestEditor::refusedDropTakesNothing()
{
    QMimeData web, text, file;
    web.setUrls({QUrl(QStringLiteral("https://example.org/slot.zs1"))});
    text.setText(QStringLiteral("12"));
    file.setUrls({QUrl::fromLocalFile(stateName_)});
    // The first two allow a copy but carry no local file; the third carries one but allows a move
    // only. Each must be turned down for its own reason.
    for (auto [data, actions] : {std::pair{&web, Qt::CopyAction | Qt::MoveAction}, {&text, Qt::CopyAction | Qt::MoveAction},
                                 {&file, Qt::DropActions(Qt::MoveAction)}}) {
        QDragEnterEvent enter(QPoint(5, 5), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor_.get(), &enter);
        QVERIFY(!enter.isAccepted());
    }
    // Opening would come later through the event loop, so wait a moment before stating that
    // nothing was opened.
    QTest::qWait(20);
    QCOMPARE(editor_->loadedFileName(), QString());
    QVERIFY(dialogs_->warnings.isEmpty());
}

void TestEditor::hiddenPagesAreHiddenToScreenReaders()
{
    for (int shown = 0; shown < pageCount; ++shown) {
        tabStrip()->setCurrentIndex(shown);
        for (int page = 0; page < pageCount; ++page) {
            QWidget *pane = control(pages()[size_t(page)].paneName);
            QAccessibleInterface *paneFace = QAccessible::queryAccessibleInterface(pane);
            // The pane has no caption of its own, so a screen reader is given the tab's.
            QCOMPARE(paneFace->text(QAccessible::Name), pages()[size_t(page)].tabCaption);
            // Parked pages are moved aside and not hidden, so Qt would count them as visible; the
            // state has to say otherwise, for the pane and for each box on it.
            QCOMPARE(bool(paneFace->state().invisible), page != shown);
            for (TextBox *textBox : pane->findChildren<TextBox *>())
                QCOMPARE(bool(QAccessible::queryAccessibleInterface(textBox)->state().invisible), page != shown);
        }
    }
}

void TestEditor::wheelOnTheTabStripKeepsAFocus()
{
    QApplication::setActiveWindow(editor_.get());
    QVERIFY(QTest::qWaitForWindowActive(editor_.get()));
    // The box is on the page that the wheel is about to park and disable, which would leave the
    // keyboard without a place.
    box(QStringLiteral("txtGold"))->setFocus();
    QCOMPARE(QApplication::focusWidget(), box(QStringLiteral("txtGold")));
    const QPointF at = tabStrip()->tabRect(0).center();
    // An angle of -120 is one notch of a common wheel, turned towards the user, and moves on by
    // one tab.
    QWheelEvent wheel(at, tabStrip()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabStrip(), &wheel);
    QCOMPARE(tabStrip()->currentIndex(), 1);
    verifyShownPage(1);
    QCOMPARE(QApplication::focusWidget(), tabStrip());
}

void TestEditor::commandLine_data()
{
    using Action = EditorRequest::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("nothing") << QStringList{} << int(Action::OpenWindow) << "";
    QTest::newRow("a file") << QStringList{"a.zs1"} << int(Action::OpenWindow) << "a.zs1";
    QTest::newRow("an empty name is no file") << QStringList{""} << int(Action::OpenWindow) << "";
    // "-platform" and "--style" take the word after them as their value, while "-reverse" takes
    // none. Otherwise "offscreen" would count as a file name, or "a.zs1" would be swallowed.
    QTest::newRow("Qt's options pass") << QStringList{"-platform", "offscreen", "--style", "fusion", "-reverse", "a.zs1"}
                                       << int(Action::OpenWindow) << "a.zs1";
    QTest::newRow("Qt's option with =") << QStringList{"-style=fusion", "a.zs1"} << int(Action::OpenWindow) << "a.zs1";
    // After "--" a leading dash no longer makes an option, so such a file can be opened.
    QTest::newRow("a name after --") << QStringList{"--", "-odd.zs1"} << int(Action::OpenWindow) << "-odd.zs1";
    QTest::newRow("a file named -") << QStringList{"-"} << int(Action::OpenWindow) << "-";
    // Help wins over the unknown option after it and over the file before it, whose name is not
    // handed on.
    QTest::newRow("help wins") << QStringList{"a.zs1", "--help", "--bogus"} << int(Action::ShowHelp) << "";
    QTest::newRow("-h") << QStringList{"-h"} << int(Action::ShowHelp) << "";
    QTest::newRow("version") << QStringList{"--version"} << int(Action::ShowVersion) << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(Action::UsageError) << "";
    // The word that should follow is missing, which is an error and not an option without effect.
    QTest::newRow("Qt's option without its value") << QStringList{"-platform"} << int(Action::UsageError) << "";
    // The window edits one file, so a second name is refused and neither is opened.
    QTest::newRow("two files") << QStringList{"a.zs1", "b.zs1"} << int(Action::UsageError) << "";
}

void TestEditor::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, fileName);
    const EditorRequest request = readEditorArguments(arguments);
    QCOMPARE(int(request.action), action);
    QCOMPARE(request.fileName, fileName);
    // The explanation is there exactly when the action is a usage error, so the caller can rely on
    // either one.
    QCOMPARE(request.usageError.isEmpty(), action != int(EditorRequest::Action::UsageError));
}

// Makes a full QApplication, which widgets, fonts and the clipboard need.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
