#pragma once
// Finds one member in use by a swiped card (F5, or at once when the workstation starts lookups
// with a swipe) or by a typed member number or mobile number. A swiped card that finds nobody
// usable ends the lookup; a typed text leaves it open for another try.
#include "members/MemberLookup.h"

#include "members/InputBoxDialog.h"

class QTimer;

namespace kv {

class TCanYinPublic;
class TDM;

namespace members {

class TFrmBaseVIPSearch : public InputBoxDialog {
    Q_OBJECT
public:
    TFrmBaseVIPSearch(TCanYinPublic& session, TDM& dm, LookupSearch search = LookupSearch::members(),
                      QWidget* parent = nullptr);

    bool bFound = false;
    qint64 FoundAut_ID = 0;   // meaningful only when bFound
    QVariantMap FoundValues;  // the found row's fields

    QTimer* Timer1 = nullptr;   // one shot, 10 ms after the dialog shows

    // Timer1's tick: the swipe at once when the workstation starts lookups with a swipe.
    void Timer1Timer();
    // F5: the swipe dialog, then the search by the card's text.
    void F5Execute();

protected:
    void FormShow() override;
    void textEntered(const QString& text) override { search(text, false, false); }

private:
    void search(const QString& text, bool byCard, bool closeOnFailure);

    TDM& m_dm;
    LookupSearch m_search;
};

// Shows the member lookup; the chosen member's Aut_ID, 0 when none.
qint64 findMember(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

} // namespace members
} // namespace kv
