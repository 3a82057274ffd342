#include "framework/ProgramOptions.h"

#include "settings/Home.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace kv {

std::optional<StartOptions> parseStartOptions(const QStringList& arguments, QString* error)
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
    if (!parser.positionalArguments().isEmpty()) {
        if (error)
            *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    return StartOptions{parser.value(home), parser.value(settings)};
}

void applyStartOptions(const StartOptions& options)
{
    if (!options.home.isEmpty())
        Home::setRoot(QDir(options.home).absolutePath());
    if (!options.settings.isEmpty())
        qputenv("KV_SETTINGS", QFile::encodeName(QFileInfo(options.settings).absoluteFilePath()));
}

} // namespace kv
