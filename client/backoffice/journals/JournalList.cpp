/*
 * Shows one money journal as a ListWindow and opens its vouchers. The helper turns a JournalKind
 * into the list configuration of fields, columns, groupings and Excel table. The constructor then
 * names and titles the window after the kind and binds the keys. createEditor picks the editor
 * class that matches the kind's counterpart and passes it the voucher number.
 */
#include "journals/JournalList.h"

#include "framework/widgets/Captions.h"
#include "journals/JournalEditDialog.h"

#include <QAction>
#include <QMenu>

namespace kv {

namespace {

// Called inside the base-class initializer, before m_kind exists, which is why it reads the kind
// parameter and not the member.
ListWindow::Config journalListConfig(TCanYinPublic& session, const JournalKind& kind)
{
    // Each type grouping shows the session's name for its type kind above the values of one
    // journal field.
    const auto typeGrouping = [&](const char* name, const QString& caption, schema::TypeKind typeKind,
                                  const char* field) {
        return ListWindow::typeListGrouping(name, caption, typeKindName(session, typeKind), QLatin1String(field));
    };
    ListWindow::Config config;
    config.table = kind.table;
    config.idField = QStringLiteral("IO_ID");
    config.dateField = QStringLiteral("IO_Date");
    config.columns = journalColumns(kind, true);
    // Every journal groups by branch first. Only the partner journal adds a grouping over B_VC's
    // VCName, placed ahead of the content grouping.
    config.groupings << typeGrouping("CBIOFD", QStringLiteral("分店"), schema::TypeKind::Branch, "IOFD");
    if (kind.counterpart == JournalCounterpart::Partner)
        config.groupings << ListWindow::tableGrouping("CBVCName", QStringLiteral("往来单位"), QStringLiteral("B_VC"),
                                                      QStringLiteral("VCName"), QStringLiteral("VCName"));
    // The content grouping lists kind.contentKind. For income and member income this is the
    // default IncomeContent, because only partner payments set their own.
    config.groupings << typeGrouping("CBIOContent",
                                     kind.counterpart == JournalCounterpart::Partner ? QStringLiteral("付款内容")
                                                                                      : QStringLiteral("收支内容"),
                                     kind.contentKind, "IOContent")
                     << typeGrouping("CBIOWay", QStringLiteral("付款方式"), schema::TypeKind::PaymentWay, "IOWay")
                     << typeGrouping("CBIOBank", QStringLiteral("银行"), schema::TypeKind::Bank, "IOBank");
    config.excelTable = kind.excelTable;
    // Every journal gets Excel export through excelTable, with import turned off.
    config.excelImport = false;
    config.enterOpens = kind.listEnterOpens;
    return config;
}

} // namespace

// The base is built first from journalListConfig(kind); only then is kind moved into m_kind, so
// the config never sees a moved-from value.
JournalList::JournalList(TCanYinPublic& session, TDM& dm, JournalKind kind, QWidget* parent)
    : ListWindow(session, dm, journalListConfig(session, kind), parent)
    , m_kind(std::move(kind))
{
    setObjectName(m_kind.listForm);
    setWindowTitle(m_kind.listTitle);
    bindKeys();
}

// Which of Ctrl+N and the grid menu's "新增" and "保存" each journal binds.
void JournalList::bindKeys()
{
    // Ctrl+N is enabled or disabled outright according to the kind.
    CtrlN()->setEnabled(m_kind.listCtrlNNew);
    // The grid menu's actions are matched by object name. "pmNew" is always set from its flag,
    // while "pmSave" is touched only when its flag is on and is otherwise left as the base set it.
    // bindKeys runs once, from the constructor, so openCurrent is connected only once.
    for (QAction* action : GridPM().actions()) {
        if (action->objectName() == QLatin1String("pmNew"))
            action->setEnabled(m_kind.listMenuNew);
        if (action->objectName() == QLatin1String("pmSave") && m_kind.listMenuSave) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, &JournalList::openCurrent);
        }
    }
}

std::unique_ptr<TFrmBase> JournalList::createEditor(const QVariant& key)
{
    std::unique_ptr<JournalEditDialog> editor;
    // The switch covers all three counterparts, so editor is never null when the number is set
    // below.
    switch (m_kind.counterpart) {
    case JournalCounterpart::None:
        editor = std::make_unique<TFrmBaseInComeEdit>(m_session, m_dm, this);
        break;
    case JournalCounterpart::Partner:
        editor = std::make_unique<TFrmBaseVCInComeEdit>(m_session, m_dm, this);
        break;
    case JournalCounterpart::Member:
        editor = std::make_unique<TFrmBaseVIPInComeEdit>(m_session, m_dm, this);
        break;
    }
    // The list's key value, IO_ID, becomes the editor's document number as text.
    editor->setDocumentNo(key.toString());
    return editor;
}

} // namespace kv
