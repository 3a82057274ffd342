#pragma once
// The technician board without a window: the branch's technicians with their states, the timed
// services of open bills that wait for a technician and those that run, and what the technicians
// do at the board - start a waiting service, end their running one, name a room in the technician
// box ("+101" starts, "-101" ends), or show only their own services. Who is at the board is asked
// through the technician lookup; a room with several services asks the item picker.
//
// The tiles are read at a reload and may be minutes old: a start or end changes nothing when the
// line was started or ended elsewhere meanwhile, and the board reads itself again either way.
#include "dataset/ClientDataset.h"
#include "frontdesk/workday/TechnicianBoard.h"
#include "techboard/BoardTiles.h"
#include "techboard/ReloadCycle.h"

#include <functional>
#include <optional>

namespace kv {

class TCanYinPublic;
class TDM;

namespace techboard {

// The technician the lookup found.
struct FoundTechnician {
    qint64 autId = 0;
    QString employeeId;     // FoundEID
    QString employeeName;   // FoundEName
};

class ServiceBoard {
public:
    struct Dialogs {
        // The technician lookup; nullopt when nobody was found or it was closed.
        std::function<std::optional<FoundTechnician>()> identify;
        // The item picker over the items of a room; the row current when it returns is the choice.
        std::function<void(ClientDataset& items)> pickItem;
    };

    enum class Outcome {
        Done,
        NothingDone,       // nobody identified, no item, or an empty shortcut
        WrongTechnician,   // 2101: another technician's service
        Changed,           // started or ended elsewhere since the tiles were read
        Failed,            // a statement failed; failure() says why
    };

    ServiceBoard(TCanYinPublic& session, TDM& dm);

    // The statements of a reload's tiles for everyone; the branch is their one parameter.
    static QString waitingStatement();
    static QString runningStatement();

    Dialogs& dialogs() { return m_dialogs; }
    ReloadCycle& cycle() { return m_cycle; }

    // ---- reading ---------------------------------------------------------------------------------
    // The technicians (every state), then the waiting and the running tiles, of every technician or
    // of the one whose code is given.
    void reload(const QString& technicianCode = {});
    // The technicians of the state of tag 0-3, or of every state.
    void loadTechnicians(int stateTag = TechnicianBoard::AllStates);
    const QList<TechnicianEntry>& technicians() const { return m_technicians; }
    const QList<ServiceLine>& waiting() const { return m_waiting; }
    const QList<ServiceLine>& running() const { return m_running; }
    // The code the tiles were read for; empty for everyone's.
    QString technicianCode() const { return m_technicianCode; }
    // TCDDetail: the waiting items of the last reload, or the items of the last room shortcut.
    ClientDataset& TCDDetail() { return m_items; }

    // ---- acting ----------------------------------------------------------------------------------
    // The technician at the board starts the waiting line and takes it over.
    Outcome startService(qint64 lineId);
    // The technician at the board ends the running line, when it is theirs.
    Outcome endService(qint64 lineId, const QString& lineEmployeeId);
    // Enter in the technician box: empty reloads all, "+room" starts and "-room" ends a service of
    // that room, any other text shows that technician's services.
    Outcome enterText(const QString& text);
    // What the last Failed outcome was about, as the status bar says it; the details are in
    // errorlog.ini.
    QString failure() const { return m_failure; }

private:
    void readTiles();
    QList<ServiceLine> readLines(ClientDataset& rows, const QString& condition, const QVariantList& params);
    Outcome roomShortcut(const QString& room, bool waiting);
    // Runs one write of a service; a statement the server refused gives Failed, logged; the board
    // is read again in every case.
    Outcome writeService(const QString& what, const std::function<bool()>& write);

    TCanYinPublic& m_session;
    TDM& m_dm;
    Dialogs m_dialogs;
    ReloadCycle m_cycle;
    TechnicianBoard m_board;
    QList<TechnicianEntry> m_technicians;
    ClientDataset m_items;     // TCDDetail (DPSQL1)
    ClientDataset m_busy;      // the running items (DPSQL5)
    QList<ServiceLine> m_waiting;
    QList<ServiceLine> m_running;
    QString m_technicianCode;
    QString m_failure;
};

} // namespace techboard
} // namespace kv
