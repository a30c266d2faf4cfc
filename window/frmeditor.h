#pragma once

#include "busypointer.h"
#include "dialogs.h"
#include "layout.h"

#include "conversation/conversation.h"

#include <QHash>
#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class FileWatch;
class QCheckBox;
class QLabel;
class QLineEdit;
class TabStrip;
class TextBox;

// The editor window: a menu bar, a tab strip and three pages of boxes. It
// holds the conversation about its file, and gives it the means to ask,
// tell and show.
class frmEditor : public QMainWindow, private conversation::Window {
    Q_OBJECT

public:
    explicit frmEditor(std::unique_ptr<Dialogs> dialogs = std::make_unique<PlatformDialogs>(),
                       QWidget *parent = nullptr);
    ~frmEditor() override;

    // Loads a savestate as File > Load does once a file is chosen. An empty
    // name is no file: nothing happens.
    void openFile(const QString &fileName);

    // The file the last successful load read; Save writes to it.
    QString loadedFileName() const;

public Q_SLOTS:
    void mnuFileLoad_Click();
    void mnuFileSave_Click();
    void mnuFileReload_Click();
    void mnuFileExit_Click();
    void mnuFileAbout_Click();
    void tbsOptions_Click();
    void tbsOptions_KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the conversation asks of a window.
    bool ask(const std::string &question) override;
    void tell(const std::string &text) override;
    void inform(const std::string &title, const std::string &text) override;
    std::string chooseFile() override;
    savestate::FieldTexts boxTexts() const override { return fieldTexts(); }
    savestate::FillGroups tickedFills() const override { return chosenFillGroups(); }
    void showFileTexts(const savestate::FieldTexts &texts) override;
    void focusBox(const std::string &box) override;
    void watch(const std::string &fileName) override;
    void busy(bool working) override;

    void openLater(const QString &fileName);
    void buildMenu();
    void buildPages(QWidget *clientArea);
    void chainFocusOrder();
    void describeBox(TextBox *box, QLabel *label);
    static int textTopOf(const QLineEdit *box);

    savestate::FieldTexts fieldTexts() const;
    void showFieldTexts(const savestate::FieldTexts &texts);
    void boxEdited();
    void markWhatASaveWouldWrite();
    savestate::FillGroups chosenFillGroups() const;

    std::unique_ptr<Dialogs> dialogs_;
    conversation::Conversation conversation_;
    FileWatch *loadedFileWatch_ = nullptr;
    std::optional<BusyPointer> busyPointer_;

    TabStrip *tabStrip_ = nullptr;
    std::array<QWidget *, pageCount> panes_{};
    QHash<QString, TextBox *> textBoxes_;
    QHash<QString, QCheckBox *> checkBoxes_;
};
