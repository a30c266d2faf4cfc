#include "textbox.h"

#include "marktint.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QValidator>

// Judges each edit of a TextBox: it sees the text an edit would leave, and
// cuts what the user adds down to what fits.
class TypingLimit : public QValidator {
public:
    explicit TypingLimit(TextBox *box) : QValidator(box), box_(box) {}

    State validate(QString &text, int &cursor) const override
    {
        const QString &before = box_->acceptedText_;
        if (box_->limitOff_ || text.size() <= box_->typingLimit_ || onlyRemoves(before, text))
            return Acceptable;
        if (!box_->arriving_)
            return Invalid;
        // What the edit kept of the text before it, at its start and its end.
        qsizetype start = 0;
        while (start < before.size() && start < text.size() && before[start] == text[start])
            ++start;
        qsizetype end = 0;
        while (end < before.size() - start && end < text.size() - start &&
               before[before.size() - 1 - end] == text[text.size() - 1 - end])
            ++end;
        const qsizetype room = box_->typingLimit_ - (start + end);
        if (room <= 0)
            return Invalid;
        const QString added = text.mid(start, text.size() - start - end).left(room);
        text = text.left(start) + added + text.right(end);
        cursor = int(start + added.size());
        return Acceptable;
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

void TextBox::arriving(const std::function<void()> &change)
{
    arriving_ = true;
    change();
    arriving_ = false;
}

void TextBox::setMark(bool marked, const QString &reason)
{
    setToolTip(reason);
    if (marked == marked_)
        return;  // a new palette costs a re-polish of the box
    marked_ = marked;
    tint();
}

// The tint follows the palette the box would have unmarked, so that it
// suits a dark palette as well as a light one.
void TextBox::tint()
{
    QPalette tinted;  // sets no colour: an unmarked box takes its parent's palette again
    if (marked_) {
        const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
        tinted.setColor(QPalette::Base, markTint(inherited));
    }
    if (tinted.resolveMask() != palette().resolveMask() ||
        (marked_ && tinted.color(QPalette::Base) != palette().color(QPalette::Base)))
        setPalette(tinted);
}

bool TextBox::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::PaletteChange && marked_)
        tint();
    return handled;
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

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        if (!isReadOnly())
            undoOrRedo(event == QKeySequence::Undo);
        event->accept();
        return;
    }
    // Typing, Ctrl+V and Shift+Insert.
    arriving([&] { QLineEdit::keyPressEvent(event); });
}

// A middle click pastes the selection.
void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    arriving([&] { QLineEdit::mouseReleaseEvent(event); });
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    arriving([&] { QLineEdit::inputMethodEvent(event); });
}

// A text drop keeps what fits, as a paste does. The drag's source learns
// whether all of it was taken (a move may delete it there), a part (a copy)
// or none.
void TextBox::dropEvent(QDropEvent *event)
{
    const QString before = text();
    arriving([&] { QLineEdit::dropEvent(event); });
    if (!event->isAccepted())
        return;
    const qsizetype taken = text().size() - before.size();
    if (text() == before) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    } else if (taken < event->mimeData()->text().size()) {
        event->setDropAction(Qt::CopyAction);
    }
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
            connect(action, &QAction::triggered, this, [this] { arriving([this] { paste(); }); });
        }
    }
    menu->popup(event->globalPos());
}
