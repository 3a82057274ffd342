/*
 * Builds the filter field editor: a grid over one form's S_FrmFilter rows, a record navigator and
 * OK and close buttons. The form RID given by setFormRID is used both by FormShow's query and by
 * every new row, so it must be set before the window is shown or rows are added. store() applies
 * the pending edits in one step and reports the result through the session's message codes.
 */
#include "framework/grids/UFrmFind.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/RecordNavigator.h"

#include <QVBoxLayout>

namespace kv {

namespace {

// Default iWidth of a newly appended filter row, in the same unit as the grid's own column widths.
constexpr int NewRowWidth = 120;

} // namespace

TFrmFrmFind::TFrmFrmFind(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("FrmFrmFind"));
    setWindowTitle(QStringLiteral("查询字段设置"));
    m_rows.setObjectName(QStringLiteral("CDSFind"));
    m_rows.setProviderName(QStringLiteral("DPSQL4"));
    m_rows.setConnection(&dm.SocketCon());
    // New rows get the RID that FormShow selects on, so a stored row turns up again the next time
    // this form's filter is opened.
    connect(&m_rows, &ClientDataset::newRecord, this, [this] {
        m_rows.field(QStringLiteral("RID")).setAsString(m_formRid);
        m_rows.field(QStringLiteral("iWidth")).setAsInteger(NewRowWidth);
    });

    m_grid = named(new DataGrid(this), "DBGridEh1");
    m_grid->setColumns({{QStringLiteral("RID"), QStringLiteral("报表编号"), 90},
                        {QStringLiteral("iOrder"), QStringLiteral("顺序"), 50},
                        {QStringLiteral("FieldName"), QStringLiteral("字段"), 100},
                        {QStringLiteral("FieldTitle"), QStringLiteral("显示名"), 100},
                        {QStringLiteral("DataType"), QStringLiteral("数类"), 50},
                        {QStringLiteral("iWidth"), QStringLiteral("宽度"), 50},
                        {QStringLiteral("FTabName"), QStringLiteral("外表"), 90},
                        {QStringLiteral("FKeyField"), QStringLiteral("主键"), 80},
                        {QStringLiteral("FListField"), QStringLiteral("显键"), 80},
                        {QStringLiteral("FWhere"), QStringLiteral("条件"), 120}});
    m_grid->setCellEditing(true);
    m_grid->setDataset(&m_rows);

    // The OK button runs store(), which leaves the window open so further edits can follow.
    DialogButtons buttons(*this, [this] { store(); }, {"sptOK", QStringLiteral("保存")},
                          {"sptClose", QStringLiteral("关闭")});
    buttons.addLeft(new RecordNavigator(m_rows, this), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons.row());
    resize(860, 420);
}

void TFrmFrmFind::FormShow()
{
    TFrmBase::FormShow();
    // The rows are reloaded on every show and sorted by iOrder, so the grid lists them in their
    // stored order rather than in the order they were added.
    m_rows.open(QStringLiteral("select * from S_FrmFilter where RID=? order by iOrder"), {m_formRid});
}

void TFrmFrmFind::store()
{
    if (!m_rows.hasChanges())
        return;
    // A positive count from applyUpdates selects message 1030, while zero or a negative count
    // selects 1029.
    if (m_rows.applyUpdates(0) > 0)
        m_session.ShowMessageCode(QStringLiteral("1030"));
    else
        m_session.ShowMessageCode(QStringLiteral("1029"));
}

} // namespace kv
