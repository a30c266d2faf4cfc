#include "frmeditor.h"

#include "coretext.h"
#include "filewatch.h"
#include "frame.h"
#include "images.h"
#include "layout.h"
#include "menubarstyle.h"
#include "tabstrip.h"
#include "textbox.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// The window's faces, or where one is missing, a face of the same widths so
// that every caption stays inside its box: Liberation Sans has Arial's
// metrics, and MS Sans Serif's narrow glyphs need Liberation Sans Narrow.
// At 11 pixels the narrow cut's thin stems run together ("ll" turns into a
// grey block), so it is drawn with a little more room between letters.
// Choosing the face here spares the font matcher a slow search for a
// family that is not installed.
QFont classicFont(const QString &family)
{
    static const QStringList installed = QFontDatabase::families();
    QFont font(family);
    if (!installed.contains(family)) {
        for (const form::Face &face : form::facesFor(family.toStdString(), form::System::Linux)) {
            const QString standIn = QString::fromStdString(face.family);
            if (installed.contains(standIn)) {
                font.setFamily(standIn);
                font.setLetterSpacing(QFont::AbsoluteSpacing, face.letterSpacing);
                break;
            }
        }
    }
    font.setPointSizeF(8.25);
    return font;
}

}  // namespace

frmEditor::frmEditor(std::unique_ptr<Dialogs> dialogs, QWidget *parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)), conversation_(*this, coreTranslation())
{
    MenuBarStyle::install();
    setObjectName(QStringLiteral("frmEditor"));
    setWindowTitle(windowLayout().title);
    setWindowIcon(windowIconImage());
    setFont(classicFont(QStringLiteral("Arial")));
    // The menu's drop-down takes the window's face and size. The platform's
    // dialogs keep their own.
    setAttribute(Qt::WA_WindowPropagation);
    setAcceptDrops(true);

    loadedFileWatch_ = new FileWatch(this);
    connect(loadedFileWatch_, &FileWatch::changed, this, [this] { conversation_.outsideChange(); });
    buildMenu();
    auto *clientArea = new QWidget(this);
    clientArea->setFixedSize(pixelsOf(windowLayout().clientArea).size());
    setCentralWidget(clientArea);
    buildPages(clientArea);
    chainFocusOrder();

    // Park the pages behind "General" from the start, so that no hidden box
    // can take the focus or a keystroke.
    tbsOptions_Click();
    setFixedSize(sizeHint());
}

frmEditor::~frmEditor() = default;

void frmEditor::buildMenu()
{
    using Command = void (frmEditor::*)();
    static const QHash<QString, Command> commands{
        {QStringLiteral("mnuFileLoad"), &frmEditor::mnuFileLoad_Click},
        {QStringLiteral("mnuFileSave"), &frmEditor::mnuFileSave_Click},
        {QStringLiteral("mnuFileReload"), &frmEditor::mnuFileReload_Click},
        {QStringLiteral("mnuFileExit"), &frmEditor::mnuFileExit_Click},
        {QStringLiteral("mnuFileAbout"), &frmEditor::mnuFileAbout_Click},
    };
    menuBar()->setFont(font());
    const std::vector<form::MenuItem> items = form::menuItemsOf(form::FrontEnd::Desktop);
    QHash<QString, QMenu *> dropDowns;
    for (const form::MenuItem &item : items) {
        const QString name = QString::fromStdString(item.name), caption = QString::fromStdString(item.caption);
        const bool opensMenu = std::any_of(items.begin(), items.end(), [&](const form::MenuItem &other) {
            return other.menu == item.name;
        });
        if (opensMenu) {
            QMenu *menu = menuBar()->addMenu(caption);
            menu->setFont(font());
            menu->setObjectName(name);
            dropDowns.insert(name, menu);
            continue;
        }
        QAction *action = nullptr;
        if (item.menu.empty()) {
            action = menuBar()->addAction(caption);
        } else if (item.caption == "-") {
            action = dropDowns.value(QString::fromStdString(item.menu))->addSeparator();
        } else {
            action = dropDowns.value(QString::fromStdString(item.menu))->addAction(caption);
        }
        action->setObjectName(name);
        if (!item.shortcut.empty())
            action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
        if (const Command command = commands.value(name))
            connect(action, &QAction::triggered, this, command);
    }
}

void frmEditor::buildPages(QWidget *clientArea)
{
    const WindowLayout &layout = windowLayout();
    tabStrip_ = new TabStrip(clientArea);
    tabStrip_->setObjectName(QStringLiteral("tbsOptions"));
    tabStrip_->setGeometry(pixelsOf(layout.tabStrip));
    tabStrip_->setDrawBase(false);
    tabStrip_->setIconSize(QSize(16, 16));
    // A click gives it the focus, so Ctrl+Tab works right after one.
    tabStrip_->setFocusPolicy(Qt::StrongFocus);
    for (const PageLayout &page : pages())
        tabStrip_->addTab(page.tabImage ? page.tabImage() : QIcon(), page.tabCaption);
    connect(tabStrip_, &QTabBar::tabBarClicked, this, &frmEditor::tbsOptions_Click);
    connect(tabStrip_, &QTabBar::currentChanged, this, &frmEditor::tbsOptions_Click);
    connect(tabStrip_, &TabStrip::keyDown, this, &frmEditor::tbsOptions_KeyDown);

    const QFont paneFont = classicFont(QStringLiteral("MS Sans Serif"));
    for (int page = pageCount - 1; page >= 0; --page) {  // "General" ends up in front
        auto *pane = new QWidget(clientArea);
        pane->setObjectName(pages()[size_t(page)].paneName);
        pane->setAccessibleName(pages()[size_t(page)].tabCaption);
        pane->setFont(paneFont);
        pane->setGeometry(pixelsOf(layout.pane));
        panes_[size_t(page)] = pane;

        QHash<QString, QWidget *> containers{{QStringLiteral("page"), pane}};
        QLabel *labelBeside = nullptr;  // a row's label, until the box it names
        for (const ControlLayout &control : pageControls(page)) {
            QWidget *container = containers.value(control.container);
            QWidget *widget = nullptr;
            switch (control.kind) {
            case ControlKind::Frame:
                widget = new Frame(control.caption, container);
                containers.insert(control.name, widget);
                break;
            case ControlKind::CheckBox: {
                auto *checkBox = new QCheckBox(control.caption, container);
                checkBoxes_.insert(control.name, checkBox);
                connect(checkBox, &QCheckBox::toggled, this, &frmEditor::boxEdited);
                widget = checkBox;
                break;
            }
            case ControlKind::Label: {
                auto *label = new QLabel(control.caption, container);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                labelBeside = label;
                widget = label;
                break;
            }
            case ControlKind::TextBox: {
                auto *textBox = new TextBox(control.typingLimit, container);
                textBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                textBoxes_.insert(control.name, textBox);
                connect(textBox, &QLineEdit::textChanged, this, &frmEditor::boxEdited);
                textBox->installEventFilter(this);  // a file dropped on it is the window's
                widget = textBox;
                break;
            }
            }
            widget->setObjectName(control.name);
            widget->setGeometry(pixelsOf(control.twips));
            if (auto *textBox = qobject_cast<TextBox *>(widget)) {
                describeBox(textBox, labelBeside);
                labelBeside = nullptr;
            }
        }
    }
}

// Where a box's text starts, from its top. Boxes show their text at the
// top, as the classic edit control does, so that the label's text (which a
// label of the design's height has no room to lower much) can be level with
// it. QLineEdit puts a top-aligned line one pixel below its contents' top.
int frmEditor::textTopOf(const QLineEdit *box)
{
    QStyleOptionFrame frame;
    frame.initFrom(box);
    frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
    frame.state |= QStyle::State_Sunken;
    return box->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box).y() + 1;
}

// Gives a box its accessible name ("Dog: Level"), its label as buddy with
// the label's text lined up with the box's, and a mark that follows what a
// save would make of its text.
void frmEditor::describeBox(TextBox *box, QLabel *label)
{
    const savestate::Field *field = savestate::findField(box->objectName().toStdString());
    box->setAccessibleName(QString::fromStdString(form::accessibleName(box->objectName().toStdString())));
    if (label && label->y() == box->y()) {
        label->setBuddy(box);
        label->setContentsMargins(0, textTopOf(box), 0, 0);
    }
    const savestate::FieldKind kind = field->kind;
    auto updateMark = [box, kind](const QString &text) {
        const savestate::BoxReading reading = savestate::readingOf(kind, text.toStdString(), coreTranslation());
        box->setMark(!reading.storedAsItReads, fromCore(reading.explanation));
    };
    connect(box, &QLineEdit::textChanged, box, updateMark);
    updateMark(box->text());
}

void frmEditor::chainFocusOrder()
{
    QWidget *previous = tabStrip_;
    for (int page = 0; page < pageCount; ++page) {
        for (const QString &name : pageFocusOrder(page)) {
            QWidget *next = findChild<QWidget *>(name);
            setTabOrder(previous, next);
            previous = next;
        }
    }
}

savestate::FieldTexts frmEditor::fieldTexts() const
{
    savestate::FieldTexts texts;
    for (std::size_t i = 0; i < savestate::fieldCount; ++i)
        texts[i] = textBoxes_.value(QString::fromLatin1(savestate::fields()[i].box))->text().toStdString();
    return texts;
}

void frmEditor::showFieldTexts(const savestate::FieldTexts &texts)
{
    for (std::size_t i = 0; i < savestate::fieldCount; ++i)
        textBoxes_.value(QString::fromLatin1(savestate::fields()[i].box))->showText(fromCore(texts[i]));
}
