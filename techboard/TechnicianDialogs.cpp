/*
 * Turns the KVTech dialogs into single calls. It builds the B_Emp lookup settings, runs the member
 * search dialog modally and converts its found row into a FoundTechnician, passes the swipe on to
 * the member swipe dialog, and runs the item picker over a dataset.
 */
#include "techboard/TechnicianDialogs.h"

#include "framework/session/UCanYinPublic.h"
#include "members/UBaseVIPCode.h"
#include "members/UBaseVIPSearch.h"
#include "techboard/UBaseJSOpe.h"

namespace kv::techboard {

members::LookupSearch technicianSearch()
{
    members::LookupSearch search;
    // byCard is used with the swiped text and byTyped with the typed number. Both select the same
    // three columns, so the found row carries EID and EName either way.
    search.byCard = QStringLiteral("Select Aut_ID,EID,EName from B_Emp where P_Code=?");
    search.byTyped = QStringLiteral("Select Aut_ID,EID,EName from B_Emp where EID=?");
    search.title = QStringLiteral("查找技师");
    search.prompt = QStringLiteral("请输入技师编号后按回车，按F5刷卡:");
    search.enterAsShortcut = true;
    return search;
}

std::optional<FoundTechnician> findTechnician(TCanYinPublic& session, TDM& dm, QWidget* parent)
{
    members::TFrmBaseVIPSearch dialog(session, dm, technicianSearch(), parent);
    session.runModal(dialog);
    if (!dialog.bFound)
        return std::nullopt;
    // Field names are compared ignoring case, so a key stored as "eid" still matches "EID". A
    // field that is absent gives an empty string, not a failure.
    const auto value = [&dialog](const char* field) {
        for (auto it = dialog.FoundValues.cbegin(); it != dialog.FoundValues.cend(); ++it) {
            if (it.key().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return it.value().toString();
        }
        return QString();
    };
    // Aut_ID comes from the dialog's own member, while EID and EName come from the found row's
    // values.
    return FoundTechnician{dialog.FoundAut_ID, value("EID"), value("EName")};
}

std::optional<QString> swipeTechnicianCard(TCanYinPublic& session, QWidget* parent)
{
    return members::swipeCard(session, parent, true);
}

void pickItem(TCanYinPublic& session, ClientDataset& items, QWidget* parent)
{
    // The picker moves the dataset's cursor itself, so nothing is returned. The caller reads the
    // current row after runModal ends.
    TFrmBaseJSOpe picker(items, parent);
    session.runModal(picker);
}

} // namespace kv::techboard
