#pragma once

#include <QLineEdit>

#include <functional>

// A single-line box whose typing limit binds only what the user adds, the
// way the classic edit control's does. Text arriving by any way (typing,
// Ctrl+V or Shift+Insert, a middle click, a drop, an input method) keeps as
// much of itself as fits; an edit that only shortens the text is always
// taken. Text shown by the program is shown whole, and undo and redo always
// work.
class TextBox : public QLineEdit {
    Q_OBJECT

public:
    TextBox(int typingLimit, QWidget *parent = nullptr);

    // Shows text whole, however long.
    void showText(const QString &text);

    // Marks the box, with the reason as its tooltip, or clears the mark.
    void setMark(bool marked, const QString &reason);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class TypingLimit;
    void undoOrRedo(bool undo);
    void withoutLimit(const std::function<void()> &change);
    void arriving(const std::function<void()> &change);
    void tint();

    int typingLimit_;
    QString acceptedText_;
    bool limitOff_ = false;
    bool arriving_ = false;  // the user is adding text: keep what fits
    bool marked_ = false;
};
