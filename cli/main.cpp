#include "request.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cerrno>
#include <cstdio>

using namespace savestate;

namespace {

enum ExitStatus { Success = 0, FileOrValueError = 1, UsageError = 2 };

int fail(ExitStatus status, const QString &message)
{
    QTextStream(stderr) << "vantorra-cli: " << printable(message) << Qt::endl;
    return status;
}

// Prints every box; false when the output cannot be written (a full disk,
// a closed pipe), with errno set.
bool printTexts(const FieldTexts &texts)
{
    QByteArray out;
    for (const Field &field : fields()) {
        const QString box = QString::fromLatin1(field.box);
        out += (box + u'\t' + texts.value(box) + u'\n').toUtf8();
    }
    return std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout) == std::size_t(out.size()) &&
           std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorra-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTORRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows and edits the values of a Vantorra savestate.\n\n"
        "  show FILE                      print every box, one \"BOX<TAB>TEXT\" a line\n"
        "  set FILE [BOX=TEXT ...]        change boxes, save, and print the result"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption fillOption(
        QStringLiteral("fill"),
        QStringLiteral("Fill groups a save writes: formulas, special, ingredients, weapons, items, all or none."),
        QStringLiteral("GROUP[,GROUP...]"));
    parser.addOption(fillOption);
    const QCommandLineOption forceOption(
        QStringLiteral("force"), QStringLiteral("For set: write into a file that does not start like a Zsnes savestate."));
    parser.addOption(forceOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("show or set"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the savestate"));
    parser.addPositionalArgument(QStringLiteral("BOX=TEXT"), QStringLiteral("for set: a box's new text"),
                                 QStringLiteral("[BOX=TEXT ...]"));

    if (!parser.parse(QCoreApplication::arguments()))
        return fail(UsageError, parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(Success);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    QString usageError;
    const std::optional<CliRequest> request =
        parseCliRequest(parser.positionalArguments(), parser.values(fillOption), parser.isSet(forceOption),
                        &usageError);
    if (!request)
        return fail(UsageError, usageError);

    Process process;
    FieldTexts texts;
    if (auto error = process.LoadState(request->fileName, texts))
        return fail(FileOrValueError, error->message());
    if (request->command == CliRequest::Command::Set) {
        if (!process.loadedFile().looksLikeSavestate() && !request->force)
            return fail(FileOrValueError,
                        StateError::aboutFile(request->fileName, QStringLiteral("does not start like a Zsnes savestate, so nothing "
                                                            "was written; give --force to write into it anyway"))
                            .message());
        texts.insert(request->edits);
        SaveConsent consent;
        consent.writeNonSavestate = request->force;
        if (auto error = process.SaveState(request->fileName, texts, request->fillGroups, consent))
            return fail(FileOrValueError, error->message());
    }
    if (!printTexts(texts))
        return fail(FileOrValueError, QStringLiteral("cannot write the output: ") + systemReason(errno));
    return Success;
}
