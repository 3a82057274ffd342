/*
 * Settles a save whose answer was lost and remembers the ones it could not settle. settle
 * reconnects quietly, or through the connectAgain hook, then asks the server about the save up to
 * MaxQuestions times and tells the operator the outcome. If it gets no answer, it writes the save
 * into UnansweredSaves, tells the operator, and calls giveUp. The settling hook receives true
 * before the asking and false when settle is left by any path. settleEarlierSaves reads that file
 * back on a later connection and asks only about entries recorded for the same peer.
 */
#include "framework/connection/LostSaveSettlement.h"

#include "framework/session/UCanYinPublic.h"
#include "remote/SocketTransport.h"
#include "text/IniFile.h"

#include <QScopeGuard>

namespace kv {

namespace {

using remote::SaveState;
using remote::SaveStateReply;

const QString MessageSection = QStringLiteral("china");
const QString ServerKey = QStringLiteral("Server");
const QString WhatKey = QStringLiteral("What");
const QString MadeAtKey = QStringLiteral("MadeAt");
// madeAt is written and read back in this format, so milliseconds are dropped and a value that
// fails to parse yields an invalid QDateTime.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Each question waits for the writers before it on the server (half a minute); a save still
// undecided after this many is given up, as one the operator gave up on.
constexpr int MaxQuestions = 20;

QString describe(const QString& what, const QDateTime& madeAt)
{
    const QString time = madeAt.toString(TimeFormat);
    // An empty what gives only the time; otherwise the time follows the window title in full-width
    // parentheses.
    return what.isEmpty() ? time : QStringLiteral("%1（%2）").arg(what, time);
}

} // namespace

QList<UnansweredSaves::Entry> UnansweredSaves::entries() const
{
    const IniFile file(m_path);
    QList<Entry> found;
    // Sections whose names are not save keys are ignored, and keys are lowercased as they are
    // read.
    for (const QString& key : file.sections()) {
        if (!remote::isSaveKey(key))
            continue;
        found.append({key.toLower(), file.readString(key, ServerKey), file.readString(key, WhatKey),
                      QDateTime::fromString(file.readString(key, MadeAtKey), TimeFormat)});
    }
    return found;
}

bool UnansweredSaves::add(const Entry& entry)
{
    IniFile file(m_path);
    // True only when all three values were written; the && stops at the first failed write, which
    // can leave the section partly written.
    return file.writeString(entry.key, ServerKey, entry.server) && file.writeString(entry.key, WhatKey, entry.what)
        && file.writeString(entry.key, MadeAtKey, entry.madeAt.toString(TimeFormat));
}

bool UnansweredSaves::remove(const QString& key)
{
    return IniFile(m_path).eraseSection(key);
}

LostSaveSettlement::LostSaveSettlement(TCanYinPublic& session, Hooks hooks)
    : m_session(session), m_hooks(std::move(hooks)), m_earlier(session.iniPath(QStringLiteral("UnansweredSaves.ini")))
{
}

void LostSaveSettlement::tell(const QString& code, const QString& detail)
{
    QString text = m_session.GetMessageText(MessageSection, code);
    if (!detail.isEmpty())
        text += u'\n' + detail;
    m_session.prompter().inform(QStringLiteral("提示"), text);
}

// Nullopt when the question went unanswered too; the operator's giving up ends the asking.
std::optional<SaveStateReply> LostSaveSettlement::ask(remote::Connection& connection, const QString& key)
{
    try {
        return connection.askSave(key);
    } catch (const remote::CallAbandoned&) {
        throw;
    } catch (const remote::RemoteError&) {
        return std::nullopt;
    }
}

SaveStateReply LostSaveSettlement::settle(remote::Connection& connection, const remote::UnansweredSave& save)
{
    if (m_hooks.settling)
        m_hooks.settling(true);
    // The guard reports false on every exit, including a thrown exception, so the caller's count
    // of connection work returns to where it was.
    const auto settled = qScopeGuard([this] {
        if (m_hooks.settling)
            m_hooks.settling(false);
    });
    const QString what = m_hooks.describeSave ? m_hooks.describeSave() : QString();
    // The record's time is when settling began, not when the save was sent.
    const QDateTime madeAt = m_session.now();
    bool checkingTold = false;
    try {
        for (int question = 0; question < MaxQuestions; ++question) {
            if (!connection.isConnected() && !connection.reconnect()) {
                // std::exchange shows 9372 only at the first failed reconnect of this settlement,
                // however often the connection drops again.
                if (!std::exchange(checkingTold, true))
                    tell(QStringLiteral("9372"));
                if (!m_hooks.connectAgain || !m_hooks.connectAgain())
                    break;
            }
            const std::optional<SaveStateReply> state = ask(connection, save.tag.key);
            // An unanswered question and an undecided answer both use up one of the MaxQuestions
            // tries.
            if (!state || state->state == SaveState::Undecided)
                continue;
            tell(state->state == SaveState::Kept ? QStringLiteral("9370") : QStringLiteral("9371"));
            return *state;
        }
    } catch (const remote::CallAbandoned&) {
        // The operator gave up waiting for the answer.
    }
    // The entry is stored with connection.peer(), so a later run asks about it only when it
    // reaches that same server.
    m_earlier.add({save.tag.key, connection.peer(), what, madeAt});
    tell(QStringLiteral("9373"), describe(what, madeAt));
    if (m_hooks.giveUp)
        m_hooks.giveUp();
    return {};
}

void LostSaveSettlement::settleEarlierSaves(remote::Connection& connection)
{
    for (const UnansweredSaves::Entry& earlier : m_earlier.entries()) {
        if (earlier.server != connection.peer())
            continue;
        std::optional<SaveStateReply> state;
        try {
            state = connection.askSave(earlier.key);
        } catch (const remote::RemoteError&) {
            // Any error stops the whole pass, and the entries not yet asked about stay in the
            // file.
            return;   // asked again at the next connection
        }
        // An undecided save stays recorded and is asked about again at the next connection.
        if (state->state == SaveState::Undecided)
            continue;
        tell(state->state == SaveState::Kept ? QStringLiteral("9374") : QStringLiteral("9375"),
             describe(earlier.what, earlier.madeAt));
        m_earlier.remove(earlier.key);
    }
}

} // namespace kv
