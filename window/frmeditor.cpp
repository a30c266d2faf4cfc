#include "frmeditor.h"

#include "images.h"
#include "layout.h"
#include "tabstrip.h"
#include "textbox.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>

namespace {

// The window's faces, or where one is missing, a face of the same widths so
// that every caption stays inside its box: Liberation Sans has Arial's
// metrics, and MS Sans Serif's narrow bitmap glyphs need the narrow cut.
// Choosing the face here spares the font matcher a slow search for a
// family that is not installed.
QFont classicFont(const QString &family)
{
    static const QStringList installed = QFontDatabase::families();
    static const QHash<QString, QString> fallbacks{
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow")},
    };
    QFont font(installed.contains(family) ? family : fallbacks.value(family, family));
    font.setPointSizeF(8.25);
    return font;
}

}  // namespace

frmEditor::frmEditor(std::unique_ptr<Dialogs> dialogs, QWidget *parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs))
{
    setObjectName(QStringLiteral("frmEditor"));
    setWindowTitle(QStringLiteral("Vantorra Editor v1.0"));
    setWindowIcon(windowIconImage());
    setFont(classicFont(QStringLiteral("Arial")));
    setAcceptDrops(true);

    connect(&loadedFileWatcher_, &QFileSystemWatcher::fileChanged, this, &frmEditor::loadedFileChanged);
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
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("mnuFile"));
    QAction *load = fileMenu->addAction(QStringLiteral("&Load"), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                                        &frmEditor::mnuFileLoad_Click);
    load->setObjectName(QStringLiteral("mnuFileLoad"));
    QAction *save = fileMenu->addAction(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this,
                                        &frmEditor::mnuFileSave_Click);
    save->setObjectName(QStringLiteral("mnuFileSave"));
    fileMenu->addSeparator()->setObjectName(QStringLiteral("mnuFileSep2"));
    QAction *exit = fileMenu->addAction(QStringLiteral("&Exit"), this, &frmEditor::mnuFileExit_Click);
    exit->setObjectName(QStringLiteral("mnuFileExit"));
    QAction *about = menuBar()->addAction(QStringLiteral("&About"), this, &frmEditor::mnuFileAbout_Click);
    about->setObjectName(QStringLiteral("mnuFileAbout"));
}

void frmEditor::buildPages(QWidget *clientArea)
{
    const WindowLayout &layout = windowLayout();
    tabStrip_ = new TabStrip(clientArea);
    tabStrip_->setObjectName(QStringLiteral("tbsOptions"));
    tabStrip_->setGeometry(pixelsOf(layout.tabStrip));
    tabStrip_->setDrawBase(false);
    tabStrip_->setIconSize(QSize(16, 16));
    for (const PageLayout &page : pages())
        tabStrip_->addTab(page.tabImage ? page.tabImage() : QIcon(), page.tabCaption);
    connect(tabStrip_, &QTabBar::tabBarClicked, this, &frmEditor::tbsOptions_Click);
    connect(tabStrip_, &QTabBar::currentChanged, this, &frmEditor::tbsOptions_Click);
    connect(tabStrip_, &TabStrip::keyDown, this, &frmEditor::tbsOptions_KeyDown);

    const QFont paneFont = classicFont(QStringLiteral("MS Sans Serif"));
    for (int page = pageCount - 1; page >= 0; --page) {  // "General" ends up in front
        auto *pane = new QWidget(clientArea);
        pane->setObjectName(pages()[size_t(page)].paneName);
        pane->setFont(paneFont);
        pane->setGeometry(pixelsOf(layout.pane));
        panes_[size_t(page)] = pane;

        QHash<QString, QWidget *> containers{{QStringLiteral("page"), pane}};
        for (const ControlLayout &control : pageControls(page)) {
            QWidget *container = containers.value(control.container);
            QWidget *widget = nullptr;
            switch (control.kind) {
            case ControlKind::Frame:
                widget = new QGroupBox(control.caption, container);
                containers.insert(control.name, widget);
                break;
            case ControlKind::CheckBox: {
                auto *checkBox = new QCheckBox(control.caption, container);
                checkBoxes_.insert(control.name, checkBox);
                widget = checkBox;
                break;
            }
            case ControlKind::Label: {
                auto *label = new QLabel(control.caption, container);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case ControlKind::TextBox: {
                auto *textBox = new TextBox(control.typingLimit, container);
                textBoxes_.insert(control.name, textBox);
                widget = textBox;
                break;
            }
            }
            widget->setObjectName(control.name);
            widget->setGeometry(pixelsOf(control.twips));
            pageOfControl_.insert(control.name, page);
        }
    }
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
    for (auto box = textBoxes_.cbegin(); box != textBoxes_.cend(); ++box)
        texts.insert(box.key(), box.value()->text());
    return texts;
}

void frmEditor::showFieldTexts(const savestate::FieldTexts &texts)
{
    for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
        if (TextBox *box = textBoxes_.value(text.key()))
            box->showText(text.value());
    }
}
