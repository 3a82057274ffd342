/*
 * Lists B_Emp with sixteen columns and three groupings, by branch, department and employee type.
 * Each grouping offers one kind of the type dictionary under the name the session's captions give
 * it, and filters on its field. Rows open the employee editor.
 */
#include "catalogues/UBaseEmp.h"

#include "catalogues/UBaseEmpEdit.h"
#include "framework/widgets/Captions.h"

namespace kv {

namespace {

ListWindow::Config employeeListConfig(TCanYinPublic& session)
{
    ListWindow::Config config;
    config.table = QStringLiteral("B_Emp");
    config.columns = {{QStringLiteral("EID"), QStringLiteral("编号"), 70},
                      {QStringLiteral("EName"), QStringLiteral("姓名"), 90},
                      {QStringLiteral("EFD"), QStringLiteral("分店"), 80},
                      {QStringLiteral("EDep"), QStringLiteral("部门"), 80},
                      {QStringLiteral("EType"), QStringLiteral("类型"), 80},
                      {QStringLiteral("Sex"), QStringLiteral("性别"), 40},
                      {QStringLiteral("BirthDate"), QStringLiteral("出生日期"), 90},
                      {QStringLiteral("Marry"), QStringLiteral("婚姻状况"), 70},
                      {QStringLiteral("Tel"), QStringLiteral("电话"), 110},
                      {QStringLiteral("HomeTel"), QStringLiteral("家庭电话"), 110},
                      {QStringLiteral("Addr"), QStringLiteral("地址"), 150},
                      {QStringLiteral("Wage"), QStringLiteral("工资"), 70},
                      {QStringLiteral("isJS"), QStringLiteral("技师"), 40},
                      {QStringLiteral("isManger"), QStringLiteral("经理"), 40},
                      {QStringLiteral("EStatus"), QStringLiteral("技师状态"), 70},
                      {QStringLiteral("Remark"), QStringLiteral("备注"), 150}};
    // Index 11 is Wage, counting from EID at 0; inserting a column before Wage would move the
    // money formatting to another column.
    config.columns[11].money = true;
    // Each grouping gets an object name, a caption, the kind's stored name and the field it
    // filters on.
    config.groupings = {ListWindow::typeListGrouping("CBEFD", QStringLiteral("分店"), typeKindName(session, schema::TypeKind::Branch),
                                         QStringLiteral("EFD")),
                        ListWindow::typeListGrouping("CBEDep", QStringLiteral("部门"), typeKindName(session, schema::TypeKind::Department),
                                         QStringLiteral("EDep")),
                        ListWindow::typeListGrouping("CBEType", QStringLiteral("类型"),
                                         typeKindName(session, schema::TypeKind::EmployeeType), QStringLiteral("EType"))};
    config.excelTable = QStringLiteral("B_Emp");
    return config;
}

} // namespace

TFrmBaseEmp::TFrmBaseEmp(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, employeeListConfig(session), parent)
{
    setObjectName(QStringLiteral("FrmBaseEmp"));
    setWindowTitle(QStringLiteral("员工资料"));
}

std::unique_ptr<TFrmBase> TFrmBaseEmp::createEditor(const QVariant& key)
{
    // The key is passed through unchanged; -1 opens a new record.
    return editorOfRecord<TFrmBaseEmpEdit>(key, m_session, m_dm, this);
}

} // namespace kv
