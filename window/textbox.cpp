#include "textbox.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>

// Judges each edit of a TextBox: it sees the text an edit would leave.
class TypingLimit : public QValidator {
public:
    explicit TypingLimit(TextBox *box) : QValidator(box), box_(box) {}

    State validate(QString &text, int &) const override
    {
        if (box_->limitOff_ || text.size() <= box_->typingLimit_ || onlyRemoves(box_->acceptedText_, text))
            return Acceptable;
        return Invalid;
    }

private:
    // Whether after is before with one run of characters taken out.
    static bool onlyRemoves(const QString &before, const QString &after)
    {
        const qsizetype removed = before.size() - after.size();
        if (removed <= 0)
            return false;
        qsizetype same = 0;
        while (same < after.size() && after[same] == before[same])
            ++same;
        return QStringView(before).mid(same + removed) == QStringView(after).mid(same);
    }

    TextBox *box_;
};

TextBox::TextBox(int typingLimit, QWidget *parent) : QLineEdit(parent), typingLimit_(typingLimit)
{
    setValidator(new TypingLimit(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { acceptedText_ = text; });
}

void TextBox::showText(const QString &text)
{
    withoutLimit([&] { setText(text); });
}

void TextBox::withoutLimit(const std::function<void()> &change)
{
    limitOff_ = true;
    change();
    limitOff_ = false;
}

void TextBox::setMark(bool marked, const QString &reason)
{
    setToolTip(reason);
    if (marked == marked_)
        return;  // a new palette costs a re-polish of the box
    marked_ = marked;
    QPalette tinted;
    if (marked)
        tinted.setColor(QPalette::Base, QColor(255, 226, 204));
    setPalette(tinted);  // an unmarked box takes its parent's palette again
}

void TextBox::undoOrRedo(bool undo)
{
    withoutLimit([&] {
        if (undo)
            QLineEdit::undo();
        else
            QLineEdit::redo();
    });
}

// A paste takes as much of the clipboard as fits, as the classic control's.
void TextBox::pasteWithinLimit()
{
    const qsizetype room = typingLimit_ - (text().size() - selectedText().size());
    const QString pasted = QGuiApplication::clipboard()->text();
    if (room > 0 && !isReadOnly())
        insert(pasted.left(room));
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Paste) {
        pasteWithinLimit();
        event->accept();
        return;
    }
    if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        if (!isReadOnly())
            undoOrRedo(event == QKeySequence::Undo);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The menu's undo, redo and paste go the same ways as their keys.
void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions()) {
        const QString name = action->objectName();
        const bool undo = name == QLatin1String("edit-undo");
        if (undo || name == QLatin1String("edit-redo")) {
            action->disconnect(this);
            connect(action, &QAction::triggered, this, [this, undo] { undoOrRedo(undo); });
        } else if (name == QLatin1String("edit-paste")) {
            action->disconnect(this);
            connect(action, &QAction::triggered, this, &TextBox::pasteWithinLimit);
        }
    }
    menu->popup(event->globalPos());
}
