#include "CommandQuoting.h"

namespace kv::server {

namespace {

QString escaped(const QString& text, const QString& characters)
{
    QString result;
    for (const QChar c : text) {
        if (characters.contains(c))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

QString quotedForSystemd(QString argument)
{
    argument = escaped(argument, QStringLiteral("\\\""));
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    argument.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

QString quotedForDesktopEntry(QString argument)
{
    argument = QLatin1Char('"') + escaped(argument, QStringLiteral("\"`$\\")) + QLatin1Char('"');
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The value is unescaped as a string before it is split into arguments.
    return escaped(argument, QStringLiteral("\\"));
}

} // namespace

QString systemdCommandLine(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append(quotedForSystemd(argument));
    return quoted.join(QLatin1Char(' '));
}

QString desktopEntryCommandLine(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append(quotedForDesktopEntry(argument));
    return quoted.join(QLatin1Char(' '));
}

} // namespace kv::server
