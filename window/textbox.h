#pragma once

#include <QLineEdit>

#include <functional>

class QValidator;

// A single-line box whose typing limit binds only what the user types,
// pastes or drops, the way the classic edit control's does: an edit that
// would leave the text longer than the limit is refused, unless it only
// shortens the text. Text shown by the program is shown whole, and undo and
// redo always work.
class TextBox : public QLineEdit {
    Q_OBJECT

public:
    TextBox(int typingLimit, QWidget *parent = nullptr);

    // Shows text whole, however long.
    void showText(const QString &text);

    // Marks the box, with the reason as its tooltip, or clears the mark.
    void setMark(bool marked, const QString &reason);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class TypingLimit;
    void undoOrRedo(bool undo);
    void pasteWithinLimit();
    void withoutLimit(const std::function<void()> &change);

    int typingLimit_;
    QString acceptedText_;
    bool limitOff_ = false;
    bool marked_ = false;
};
