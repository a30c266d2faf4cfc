#include "request.h"

using namespace savestate;

std::optional<CliRequest> parseCliRequest(const QStringList &positional, const QStringList &fillValues,
                                          bool force, QString *usageError)
{
    if (positional.isEmpty()) {
        *usageError = QStringLiteral("no command given; use \"show FILE\" or \"set FILE BOX=TEXT ...\"");
        return std::nullopt;
    }
    CliRequest request;
    const QString &command = positional.first();
    if (command == QLatin1String("show"))
        request.command = CliRequest::Command::Show;
    else if (command == QLatin1String("set"))
        request.command = CliRequest::Command::Set;
    else {
        *usageError = QStringLiteral("unknown command \"%1\"; use \"show\" or \"set\"").arg(command);
        return std::nullopt;
    }
    if (positional.size() < 2 || positional.at(1).isEmpty()) {
        *usageError = QStringLiteral("%1 needs a FILE").arg(command);
        return std::nullopt;
    }
    request.fileName = positional.at(1);

    const QStringList assignments = positional.mid(2);
    if (request.command == CliRequest::Command::Show && !assignments.isEmpty()) {
        *usageError = QStringLiteral("show takes only a FILE, not \"%1\"").arg(assignments.first());
        return std::nullopt;
    }
    for (const QString &assignment : assignments) {
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals < 0) {
            *usageError = QStringLiteral("\"%1\" is not BOX=TEXT").arg(assignment);
            return std::nullopt;
        }
        const QString box = assignment.left(equals);
        if (!findField(box)) {
            *usageError = QStringLiteral("unknown box \"%1\"; \"show\" lists the boxes").arg(box);
            return std::nullopt;
        }
        if (request.edits.contains(box)) {
            *usageError = QStringLiteral("box \"%1\" is given twice; give each box once").arg(box);
            return std::nullopt;
        }
        request.edits.insert(box, assignment.mid(equals + 1));
    }

    if (!fillValues.isEmpty() && request.command == CliRequest::Command::Show) {
        *usageError = QStringLiteral("--fill is for \"set\" only");
        return std::nullopt;
    }
    if (force && request.command == CliRequest::Command::Show) {
        *usageError = QStringLiteral("--force is for \"set\" only");
        return std::nullopt;
    }
    request.force = force;
    QStringList groupNames;
    for (const QString &value : fillValues)
        groupNames += value.split(u',');
    QString unknownGroup;
    const std::optional<FillGroups> groups = parseFillGroups(groupNames, &unknownGroup);
    if (!groups) {
        QStringList known;
        for (const FillGroupName &entry : fillGroupNames())
            known += QString::fromLatin1(entry.name);
        *usageError = QStringLiteral("unknown fill group \"%1\"; use %2, all or none")
                          .arg(unknownGroup, known.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    request.fillGroups = *groups;
    return request;
}
