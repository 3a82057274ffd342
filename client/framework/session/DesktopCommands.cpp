/*
 * Hands a help file beside the program, or a web address, to the desktop opener. It shows one
 * message code when there is nothing to open and another when the opener fails.
 */
#include "framework/session/DesktopCommands.h"

#include "framework/session/UCanYinPublic.h"

#include <QFileInfo>
#include <QUrl>

namespace kv {

namespace {

void openOrTell(TCanYinPublic& session, const QUrl& url)
{
    // Both openers share this failure message, so neither caller needs to look at the opener's
    // result.
    if (!session.opener().open(url))
        session.ShowMessageCode(QStringLiteral("9222"));
}

} // namespace

void openHelpFile(TCanYinPublic& session, const QString& fileName)
{
    const QString path = session.iniPath(fileName);
    // A missing file, or a folder of that name, stops here with its own message before the opener
    // is tried.
    if (!QFileInfo(path).isFile()) {
        session.ShowMessageCode(QStringLiteral("9221"));
        return;
    }
    openOrTell(session, QUrl::fromLocalFile(path));
}

void openWebAddress(TCanYinPublic& session, const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        session.ShowMessageCode(QStringLiteral("9223"));
        return;
    }
    openOrTell(session, QUrl::fromUserInput(trimmed));
}

} // namespace kv
