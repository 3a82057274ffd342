/*
 * Writes a technician card and registers the code a swipe reads back from it as that technician's
 * P_Code in B_Emp. writeCard asks once per run for a system operator's login, checks that the
 * technician exists, asks before replacing a code the technician already holds, writes the card
 * text through the reader when the reader type is 1, and then hands the swiped text to storeCode.
 * storeCode refuses a code that any B_Emp row already holds, updates the row, and reports each
 * outcome through a session message code.
 */
#include "techboard/TechnicianCards.h"

#include "devices/CardReader.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "members/UBaseVIPCode.h"

namespace kv::techboard {

// The time takes two digits each for year, month, day, hour, minute and second, so the text is
// always 3 + 12 = 15 characters.
QString technicianCardText(const QDateTime& written)
{
    return QStringLiteral("EID") + written.toString(QStringLiteral("yyMMddHHmmss"));
}

TechnicianCards::TechnicianCards(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
}

bool TechnicianCards::writeCard(const QString& employeeId)
{
    // Once a login succeeds, bCardLogin stays true and later cards in the run skip the dialog. A
    // missing systemLogin callback counts as a refused login.
    if (!bCardLogin) {
        if (!m_dialogs.systemLogin || !m_dialogs.systemLogin())
            return false;
        bCardLogin = true;
    }
    // The login step comes before this check, so an empty id can still open the login dialog
    // before the call returns false.
    if (employeeId.isEmpty())
        return false;
    const remote::DataPacket technician = m_dm.SocketCon().open(
        QStringLiteral("DPSQL"), QStringLiteral("select P_Code from B_Emp where EID=?"), {employeeId});
    // No row means the id is not in B_Emp, and nothing is written.
    if (technician.isEmpty())
        return false;
    // A non-empty P_Code means the technician already has a code. In that case, a false result
    // from message 2056 stops the write.
    if (!technician.value(0, 0).toString().isEmpty() && !m_session.ShowMessageCode(QStringLiteral("2056"), true))
        return false;
    // Only reader type 1 writes a card here. For any other type nothing is written, and the code
    // comes from the swipe alone.
    if (m_session.CardReaderType == 1) {
        // A handle of zero or below is refused with 0013 before any write is tried.
        if (m_session.CardReaderHandle <= 0) {
            m_session.ShowMessageCode(QStringLiteral("0013"));
            return false;
        }
        // Only a negative result from writecard counts as a failure (0014); zero and above go on
        // to the swipe.
        if (m_session.cardReader().writecard(m_session.CardReaderHandle, m_session.CardChipType,
                                             technicianCardText(m_session.now()), members::CardOption1,
                                             members::CardOption2)
            < 0) {
            m_session.ShowMessageCode(QStringLiteral("0014"));
            return false;
        }
    }
    // The code stored is what the swipe reads, not the text just written. A missing swipe callback
    // or a nullopt swipe stores nothing and returns false.
    const std::optional<QString> card = m_dialogs.swipeCard ? m_dialogs.swipeCard() : std::nullopt;
    return card && storeCode(employeeId, *card);
}

bool TechnicianCards::storeCode(const QString& employeeId, const QString& code)
{
    // Also the technician's own code: a card is registered once.
    if (m_session.ValueExists(QString(), QVariant(), QStringLiteral("B_Emp"), QString(), code, QStringLiteral("P_Code"))) {
        m_session.ShowMessageCode(QStringLiteral("2057"));
        return false;
    }
    // Only a server-side error becomes message 1030 and false. Every other remote error is
    // rethrown to the caller.
    try {
        m_dm.SocketCon().execute(QStringLiteral("DPSQL"), QStringLiteral("Update B_Emp set P_Code=? where EID=?"),
                                 {code, employeeId});
    } catch (const remote::RemoteError& error) {
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    // 1029 is shown only after the update succeeds, and only then does writeCard return true.
    m_session.ShowMessageCode(QStringLiteral("1029"));
    return true;
}

} // namespace kv::techboard
