/*
 * Edits one employee: three type lists, two dictionary lists, text fields, a wage limited to
 * digits, two check boxes and two wide lines, laid out in the order they are added. The password
 * button first stores the record, then asks through the installed prompt, scrambles what was
 * typed, writes it to EPW and saves.
 */
#include "catalogues/UBaseEmpEdit.h"

#include "framework/session/UCanYinPublic.h"
#include "scramble/Scramble.h"

#include <QComboBox>
#include <QPushButton>

namespace kv {

namespace {

PasswordPrompt& installedPrompt()
{
    // A single prompt for the whole process, created on first use; it stays empty until one is
    // installed.
    static PasswordPrompt prompt;
    return prompt;
}

MasterEditDialog::Config employeeConfig()
{
    MasterEditDialog::Config config;
    config.table = QStringLiteral("B_Emp");
    config.codeField = QStringLiteral("EID");
    config.nameField = QStringLiteral("EName");
    config.nameMissingCode = QStringLiteral("2008");
    config.carriedFields = {QStringLiteral("EFD"), QStringLiteral("EDep"), QStringLiteral("EType"), QStringLiteral("Sex"),
                            QStringLiteral("Marry")};
    return config;
}

} // namespace

void installEmployeePasswordPrompt(PasswordPrompt prompt)
{
    installedPrompt() = std::move(prompt);
}

TFrmBaseEmpEdit::TFrmBaseEmpEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : CatalogueEditDialog(session, dm, employeeConfig(), parent)
    , askPassword(installedPrompt())
{
    setObjectName(QStringLiteral("FrmBaseEmpEdit"));
    setWindowTitle(QStringLiteral("员工资料"));
    // Kept so that it is returned as the first classification control.
    m_branch = addTypeList("Label1", QStringLiteral("分店:"), QStringLiteral("EFD"), schema::TypeKind::Branch);
    addTypeList("Label2", QStringLiteral("部门:"), QStringLiteral("EDep"), schema::TypeKind::Department);
    addTypeList("Label3", QStringLiteral("类型:"), QStringLiteral("EType"), schema::TypeKind::EmployeeType);
    addText("Label4", QStringLiteral("编号:"), QStringLiteral("EID"));
    addText("Label5", QStringLiteral("姓名:"), QStringLiteral("EName"));
    addDictionaryList("Label6", QStringLiteral("性别:"), QStringLiteral("Sex"), QStringLiteral("Sex"));
    addText("Label7", QStringLiteral("出生日期:"), QStringLiteral("BirthDate"));
    addDictionaryList("Label8", QStringLiteral("婚姻状况:"), QStringLiteral("Marry"), QStringLiteral("Marry"));
    addText("Label9", QStringLiteral("电话:"), QStringLiteral("Tel"));
    addText("Label10", QStringLiteral("家庭电话:"), QStringLiteral("HomeTel"));
    addWholeNumber("Label11", QStringLiteral("工资:"), QStringLiteral("Wage"));
    addCheck("chkisJS", QStringLiteral("技师"), QStringLiteral("isJS"));
    addCheck("chkisManger", QStringLiteral("经理(可签单)"), QStringLiteral("isManger"));
    addText("Label12", QStringLiteral("地址:"), QStringLiteral("Addr"), true);
    addText("Label13", QStringLiteral("备注:"), QStringLiteral("Remark"), true);
    connect(addButton("btnPWD", QStringLiteral("设置密码")), &QPushButton::clicked, this, &TFrmBaseEmpEdit::setPassword);
    resize(560, 360);
}

void TFrmBaseEmpEdit::setPassword()
{
    // The record must store and pass its checks before a password is set; on failure nothing more
    // happens.
    if (!storeAndCheck())
        return;
    // With no prompt installed, message 9101 is shown instead.
    if (!askPassword) {
        m_session.ShowMessageCode(QStringLiteral("9101"));
        return;
    }
    const std::optional<QString> typed = askPassword(this);
    // An empty result means the prompt was cancelled, and the record is left untouched.
    if (!typed)
        return;
    // Only the scrambled form is stored; a password GBK cannot hold could not be read back.
    const std::optional<QString> scrambled = scramblePassword(*typed);
    if (!scrambled) {
        m_session.ShowMessageCode(QStringLiteral("9105"));
        return;
    }
    ClientDataset& record = dataset();
    // Edit is entered only from browse state, so a record already being edited keeps its pending
    // changes, which are saved together with EPW.
    if (record.state() == ClientDataset::State::Browse)
        record.edit();
    record.field(QStringLiteral("EPW")).setAsString(*scrambled);
    saveChanges();
}

QWidget* TFrmBaseEmpEdit::firstClassificationControl() const
{
    return m_branch;
}

} // namespace kv
