#pragma once
// Technician cards: a card written with "EID" and the time, read back through the swipe, and its
// code stored as the technician's P_Code, so that the technician lookup finds the technician by a
// swipe. The first card of a run needs a system operator's login.
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace kv {

class TCanYinPublic;
class TDM;

namespace techboard {

// The text written to a technician card: "EID" and the time as YYMMDDHHMMSS.
QString technicianCardText(const QDateTime& written);

class TechnicianCards {
public:
    struct Dialogs {
        std::function<bool()> systemLogin;                   // a system operator logs in
        std::function<std::optional<QString>()> swipeCard;   // the swipe dialog; nullopt: no card
    };

    TechnicianCards(TCanYinPublic& session, TDM& dm);

    Dialogs& dialogs() { return m_dialogs; }
    // A system operator logged in for card writing in this run.
    bool bCardLogin = false;

    // Writes a card for the technician (2056 when the technician has one, 0013 and 0014 for the
    // reader) and stores the code the swipe reads (2057 when any technician holds it already;
    // 1029, 1030). True when a code was stored.
    bool writeCard(const QString& employeeId);

private:
    bool storeCode(const QString& employeeId, const QString& code);

    TCanYinPublic& m_session;
    TDM& m_dm;
    Dialogs m_dialogs;
};

} // namespace techboard
} // namespace kv
