#pragma once
// The technician state board without a window: the technicians (B_Emp rows with isJS) with their
// state, narrowed by state, a state set by hand, and the services with a technician that have not
// ended in this branch's open bills. An empty state counts as "空闲".
#include "dataset/ClientDataset.h"

#include <QList>
#include <QString>

namespace kv {

class TCanYinPublic;
class TDM;

struct TechnicianEntry {
    QString EID;
    QString EName;
    QString state;    // the state word; "空闲" for an empty one
    QString Sex;
    int picture = 4;  // 0 空闲, 1 上钟, 2 预订, 3 停工, 4 any other word

    QString caption() const { return u'[' + EID + u']' + EName; }
};

class TechnicianBoard {
public:
    static constexpr int AllStates = -1;
    // Whose technicians the list shows: every branch's (the front desk), or only the session's
    // branch (the technician board by the technicians' door).
    enum class Scope { AllBranches, ThisBranch };

    TechnicianBoard(TCanYinPublic& session, TDM& dm, Scope scope = Scope::AllBranches);

    // The four state words in tag order (0-3).
    static const QStringList& stateWords();
    // The picture of a state word.
    static int pictureOf(const QString& state);

    // The technicians, all (AllStates) or those of the state of tag 0-3.
    QList<TechnicianEntry> technicians(int stateTag = AllStates);
    // Writes the state word of tag 0-3 to the technician (by EID, as the bill lines name them).
    void setState(const QString& employeeId, int stateTag);

    // The lines with a technician that have not ended, in open bills of this branch.
    void loadRunningServices();
    ClientDataset& runningServices() { return m_services; }

private:
    TCanYinPublic& m_session;
    TDM& m_dm;
    Scope m_scope;
    ClientDataset m_services;
};

} // namespace kv
