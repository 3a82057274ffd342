/*
 * Turns the command line into StartLocations with QCommandLineParser. Only --home and --settings
 * are accepted, each taking a value.
 */
#include "framework/session/ProgramOptions.h"

#include <QCommandLineParser>

namespace kv {

std::optional<StartLocations> parseStartOptions(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Home folder of the program's files."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Settings file."),
                                      QStringLiteral("FILE"));
    parser.addOption(home);
    parser.addOption(settings);
    if (!parser.parse(arguments)) {
        if (error)
            *error = parser.errorText();
        return std::nullopt;
    }
    // A bare argument is refused and the first one is named, so a word typed without dashes fails
    // instead of being ignored.
    if (!parser.positionalArguments().isEmpty()) {
        if (error)
            *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    // An option that was not given comes back as an empty string.
    return StartLocations{parser.value(home), parser.value(settings)};
}

} // namespace kv
