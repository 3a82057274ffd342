/*
 * Builds the employee finder on TFrmFindBase. employeeDesign fills the design: table B_Emp, result
 * column EID, three groupings, three search columns and seven grid columns. The constructor adds
 * the RBJS check box to the options area. While RBJS is ticked, queryFor narrows every query with
 * isJS=true, and each click on the box reruns search, so the list changes as soon as the box is
 * toggled.
 */
#include "framework/lookup/UFrmFindEmp.h"

#include "framework/lookup/FinderQuery.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace kv {

namespace {

// Each finder instance gets a fresh design by value; the three groupings take their values from
// the employee type, department and branch type lists.
FinderDesign employeeDesign()
{
    FinderDesign design;
    design.formName = QStringLiteral("FrmFindEmp");
    design.caption = QStringLiteral("查找员工");
    design.baseQuery = QStringLiteral("select * from B_Emp");
    design.resultColumn = QStringLiteral("EID");
    design.groupings = {
        {QStringLiteral("RBEType"), {}, QStringLiteral("EType"), {}, schema::TypeKind::EmployeeType},
        {QStringLiteral("RBEDep"), {}, QStringLiteral("EDep"), {}, schema::TypeKind::Department},
        {QStringLiteral("RBEFD"), {}, QStringLiteral("EFD"), {}, schema::TypeKind::Branch},
    };
    design.searchColumns = {QStringLiteral("EID"), QStringLiteral("EName"), QStringLiteral("Tel")};
    design.preferenceName = QStringLiteral("KVFindEmpPlace");
    design.columns = {
        {QStringLiteral("EID"), QStringLiteral("编号")},    {QStringLiteral("EName"), QStringLiteral("姓名")},
        {QStringLiteral("EType"), QStringLiteral("类型")},  {QStringLiteral("EDep"), QStringLiteral("部门")},
        {QStringLiteral("EStatus"), QStringLiteral("状态")}, {QStringLiteral("Tel"), QStringLiteral("电话")},
        {QStringLiteral("EFD"), QStringLiteral("分店")},
    };
    return design;
}

} // namespace

TFrmFindEmp::TFrmFindEmp(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmFindBase(session, dm, employeeDesign(), parent)
    , RBJS(new QCheckBox(QStringLiteral("只显示技师"), this))
{
    RBJS->setObjectName(QStringLiteral("RBJS"));
    optionsArea()->addWidget(RBJS);
    // A click reruns the search right away, because queryFor reads the box on every call.
    connect(RBJS, &QCheckBox::clicked, this, [this] { search(); });
}

void TFrmFindEmp::FormShow()
{
    // Ticked before the base FormShow runs, so the base showing already sees it ticked; each
    // showing re-ticks it, undoing an untick from an earlier showing.
    RBJS->setChecked(true);
    TFrmFindBase::FormShow();
}

QString TFrmFindEmp::queryFor(const QString& condition) const
{
    if (!RBJS->isChecked())
        return TFrmFindBase::queryFor(condition);
    // withFixedCondition combines isJS=true with the user's own condition before the base builds
    // the query text.
    return TFrmFindBase::queryFor(lookup::withFixedCondition(QStringLiteral("isJS=true"), condition));
}

} // namespace kv
