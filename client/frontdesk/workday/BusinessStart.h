#pragma once
// The start of a business day without a window: refused while any bill of any branch is open;
// otherwise every technician becomes free, every booked reservation whose arrival has passed is
// cancelled and every room of this branch becomes free (out-of-service rooms too), the check and
// the changes in one server transaction.
#include <functional>

namespace kv {

class TCanYinPublic;
class TDM;

class BusinessStart {
public:
    enum class Outcome {
        Done,       // 2096
        BillOpen,   // 2095: nothing was changed
    };

    // Told after each row of a step: the step (1 technicians, 2 reservations), the rows done and
    // the rows of the step.
    using Progress = std::function<void(int step, int done, int total)>;

    BusinessStart(TCanYinPublic& session, TDM& dm);

    Outcome run(const Progress& progress = {});

private:
    bool anyBillOpen();
    void freeTechnicians(const Progress& progress);
    void cancelOverdueOrders(const Progress& progress);
    void freeRooms();

    TCanYinPublic& m_session;
    TDM& m_dm;
};

} // namespace kv
