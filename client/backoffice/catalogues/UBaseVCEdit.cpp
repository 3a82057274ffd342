/*
 * Sets up the editor of one partner row in B_VC. partnerConfig names VCID as the code and VCName
 * as the name, and carries VCType and TypeName to the next entry; unlike the goods editor, no
 * keyField is set. The constructor places the kind and category lists first, then the text and
 * number fields. firstClassificationControl names the kind list.
 */
#include "catalogues/UBaseVCEdit.h"

#include <QComboBox>

namespace kv {

namespace {

MasterEditDialog::Config partnerConfig()
{
    MasterEditDialog::Config config;
    config.table = QStringLiteral("B_VC");
    config.codeField = QStringLiteral("VCID");
    config.nameField = QStringLiteral("VCName");
    config.nameMissingCode = QStringLiteral("2007");
    // Both carried columns are bound to the two lists kept as members: VCType to the kind list,
    // TypeName to the category list.
    config.carriedFields = {QStringLiteral("VCType"), QStringLiteral("TypeName")};
    return config;
}

} // namespace

TFrmBaseVCEdit::TFrmBaseVCEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : CatalogueEditDialog(session, dm, partnerConfig(), parent)
{
    setObjectName(QStringLiteral("FrmBaseVCEdit"));
    setWindowTitle(QStringLiteral("往来单位"));
    // The kind list reads the dictionary entry "VCType" and edits the column of the same name.
    m_kind = addDictionaryList("Label1", QStringLiteral("单位性质:"), QStringLiteral("VCType"), QStringLiteral("VCType"));
    m_category = addTypeList("Label2", QStringLiteral("类别:"), QStringLiteral("TypeName"), schema::TypeKind::PartnerCategory);
    addText("Label3", QStringLiteral("编号:"), QStringLiteral("VCID"));
    addText("Label4", QStringLiteral("联系人:"), QStringLiteral("Man"));
    addText("Label5", QStringLiteral("名称:"), QStringLiteral("VCName"), true);
    addText("Label6", QStringLiteral("电话:"), QStringLiteral("Tel"));
    addText("Label7", QStringLiteral("手机:"), QStringLiteral("Mobile"));
    addText("Label8", QStringLiteral("传真:"), QStringLiteral("Fax"));
    addText("Label9", QStringLiteral("电子邮件:"), QStringLiteral("E_Mail"));
    addText("Label10", QStringLiteral("QQ/MSN:"), QStringLiteral("QQ_MSN"));
    // Credit limit is entered as a whole number here, even though the list shows it with the money
    // format.
    addWholeNumber("Label11", QStringLiteral("信用额度:"), QStringLiteral("CreidMoney"));
    addText("Label12", QStringLiteral("银行账号1:"), QStringLiteral("Account1"));
    addText("Label13", QStringLiteral("银行账号2:"), QStringLiteral("Account2"));
    addText("Label14", QStringLiteral("地址:"), QStringLiteral("Address"), true);
    resize(560, 340);
}

QWidget* TFrmBaseVCEdit::firstClassificationControl() const
{
    // The partner kind list is added first and is named as the first classification control.
    return m_kind;
}

} // namespace kv
