#pragma once

#include "dialogs.h"
#include "layout.h"

#include "savestate/process.h"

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

// The editor window: a menu bar, a tab strip and three pages of boxes.
class frmEditor : public QMainWindow {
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
    void watchLoadedFile();
    QString shownFileName() const;
    void loadedFileChanged();
    void openLater(const QString &fileName);
    void buildMenu();
    void buildPages(QWidget *clientArea);
    void chainFocusOrder();
    void describeBox(TextBox *box, QLabel *label);
    static int textTopOf(const QLineEdit *box);

    savestate::FieldTexts fieldTexts() const;
    void showFieldTexts(const savestate::FieldTexts &texts);
    void showFileTexts(const savestate::FieldTexts &texts);
    void boxEdited();
    void tellSaveWarnings(const std::vector<savestate::StateError> &warnings);
    savestate::FillGroups chosenFillGroups() const;
    QString describeSaveError(const savestate::StateError &error) const;

    std::unique_ptr<TrackedDialogs> dialogs_;
    savestate::Process process_;
    FileWatch *loadedFileWatch_ = nullptr;
    bool changeNoticeHeld_ = false;  // a change came while a dialog was open
    // The boxes' texts as the loaded file holds them, once a file is loaded.
    std::optional<savestate::FieldTexts> fileTexts_;

    TabStrip *tabStrip_ = nullptr;
    std::array<QWidget *, pageCount> panes_{};
    QHash<QString, TextBox *> textBoxes_;
    QHash<QString, QCheckBox *> checkBoxes_;
};
