#include "textbox.h"

TextBox::TextBox(int typingLimit, QWidget *parent) : QLineEdit(parent), typingLimit_(typingLimit)
{
    setMaxLength(typingLimit_);
    connect(this, &QLineEdit::textChanged, this, &TextBox::fitLimitToText);
}

void TextBox::showText(const QString &text)
{
    setMaxLength(std::max<int>(typingLimit_, int(text.size())));
    setText(text);
}

// While the text is longer than the typing limit, the limit is the text's
// length, so typing cannot lengthen it and every deletion lowers the bound.
void TextBox::fitLimitToText()
{
    const int limit = std::max<int>(typingLimit_, int(text().size()));
    if (limit == maxLength())
        return;
    const int cursor = cursorPosition();
    setMaxLength(limit);  // resets the cursor
    setCursorPosition(cursor);
}
