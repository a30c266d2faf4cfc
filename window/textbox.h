#pragma once

#include <QLineEdit>

// A single-line box whose typing limit binds only what the user types or
// pastes: text set by the program is shown whole, and the user may shorten
// it but never lengthen it past the limit.
class TextBox : public QLineEdit {
    Q_OBJECT

public:
    TextBox(int typingLimit, QWidget *parent = nullptr);

    int typingLimit() const { return typingLimit_; }

    // Shows text whole, however long.
    void showText(const QString &text);

private:
    void fitLimitToText();

    int typingLimit_;
};
