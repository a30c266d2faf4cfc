/*
 * Builds the QApplication with its own message handler in place, so that what Qt says while
 * starting is held until the outcome is known. A fatal message turns those held so far into one
 * line on stderr and ends the process inside the handler, before the constructor returns. If the
 * constructor does return, the earlier handler is put back and, provided there is a screen, the
 * held messages are passed on in their order.
 */
#include "windowsystem.h"

#include <QApplication>
#include <QList>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QList<HeldMessage> heldMessages;
QtMessageHandler previousHandler = nullptr;

// Turns Qt's reasons for giving up into one line of plain words.
QString causeOf(const QList<HeldMessage> &messages, const QString &fatalText)
{
    static const QRegularExpression missingPlugin(QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
    static const QRegularExpression unreachable(QStringLiteral("could not connect to display ?(.*)$"));
    QStringList causes;
    // "could not connect to display :9" becomes "the X display :9 cannot be reached"; with nothing
    // after "display" the capture is empty, which is told as DISPLAY not being set.
    for (const HeldMessage &message : messages) {
        if (const auto match = missingPlugin.match(message.text); match.hasMatch()) {
            causes += QStringLiteral("Qt's platform plugin \"%1\" is not installed").arg(match.captured(1));
        } else if (const auto unreached = unreachable.match(message.text); unreached.hasMatch()) {
            const QString display = unreached.captured(1).trimmed();
            causes += display.isEmpty() ? QStringLiteral("no X display is named (DISPLAY is not set)")
                                        : QStringLiteral("the X display %1 cannot be reached").arg(display);
        }
    }
    static const QRegularExpression unloadable(QStringLiteral("Could not load the Qt platform plugin \"([^\"]*)\""));
    for (const HeldMessage &message : messages) {
        // The general failure counts only when the first pass found no closer cause, and then only
        // its first match, since causes is no longer empty.
        if (const auto match = unloadable.match(message.text); causes.isEmpty() && match.hasMatch())
            causes += QStringLiteral("Qt's platform plugin \"%1\" could not be loaded (a library it needs may be "
                                     "missing; QT_DEBUG_PLUGINS=1 tells which)")
                          .arg(match.captured(1));
    }
    // Nothing matched, so the first line of Qt's fatal text serves as the cause.
    if (causes.isEmpty())
        causes += fatalText.section(u'\n', 0, 0).trimmed();
    return causes.join(QStringLiteral(", and "));
}

void tellCause(const QString &cause)
{
    const QString line = QStringLiteral("vantorra-editor: cannot open a window: %1; vantorra-cli shows and changes "
                                        "savestates without a display\n")
                             .arg(cause);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        // The category is copied, because the context holds only a bare pointer to it.
        heldMessages += HeldMessage{type, QByteArray(context.category), text};
        return;
    }
    tellCause(causeOf(heldMessages, text));
    // Qt is half way through starting; nothing of ours needs tearing down.
    std::_Exit(1);
}

}  // namespace

std::unique_ptr<QApplication> connectToWindowSystem(int &argc, char **argv)
{
    previousHandler = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    // This must come before the replay below, or holdMessage would append to the list being looped
    // over.
    qInstallMessageHandler(previousHandler);
    // A platform may start without a screen (a frame buffer that is missing).
    if (!QGuiApplication::primaryScreen()) {
        tellCause(QStringLiteral("Qt's platform \"%1\" found no screen").arg(QGuiApplication::platformName()));
        return nullptr;
    }
    // What Qt said on the way to a window system that worked still counts.
    for (const HeldMessage &message : std::as_const(heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
    return app;
}
