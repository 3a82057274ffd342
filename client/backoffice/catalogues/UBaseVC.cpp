/*
 * Builds the partner list over B_VC. partnerListConfig sets fourteen columns, groupings by partner
 * kind and by category, and the export table, and the constructor hands that configuration to
 * ListWindow. Unlike the goods list, no idField is set. createEditor supplies the partner editor
 * for a key.
 */
#include "catalogues/UBaseVC.h"

#include "catalogues/UBaseVCEdit.h"
#include "framework/widgets/Captions.h"

namespace kv {

namespace {

ListWindow::Config partnerListConfig(TCanYinPublic& session)
{
    ListWindow::Config config;
    config.table = QStringLiteral("B_VC");
    config.columns = {{QStringLiteral("VCID"), QStringLiteral("编号"), 80},
                      {QStringLiteral("VCName"), QStringLiteral("名称"), 180},
                      {QStringLiteral("VCType"), QStringLiteral("单位性质"), 70},
                      {QStringLiteral("TypeName"), QStringLiteral("类别"), 80},
                      {QStringLiteral("Man"), QStringLiteral("联系人"), 70},
                      {QStringLiteral("Tel"), QStringLiteral("电话"), 110},
                      {QStringLiteral("Mobile"), QStringLiteral("手机"), 110},
                      {QStringLiteral("Fax"), QStringLiteral("传真"), 110},
                      {QStringLiteral("Address"), QStringLiteral("地址"), 160},
                      {QStringLiteral("E_Mail"), QStringLiteral("电子邮件"), 130},
                      {QStringLiteral("QQ_MSN"), QStringLiteral("QQ/MSN"), 100},
                      {QStringLiteral("Account1"), QStringLiteral("银行账号1"), 150},
                      {QStringLiteral("Account2"), QStringLiteral("银行账号2"), 150},
                      {QStringLiteral("CreidMoney"), QStringLiteral("信用额度"), 80}};
    // last() is CreidMoney, so a column appended after it would take the money format instead.
    config.columns.last().money = true;
    // Only the category grouping depends on the session, which gives its type-list name.
    config.groupings = {ListWindow::dictionaryGrouping("CBVCType", QStringLiteral("单位性质"), QStringLiteral("VCType"),
                                           QStringLiteral("VCType")),
                        ListWindow::typeListGrouping("CBTypeName", QStringLiteral("类别"),
                                         typeKindName(session, schema::TypeKind::PartnerCategory), QStringLiteral("TypeName"))};
    config.excelTable = QStringLiteral("B_VC");
    return config;
}

} // namespace

// The configuration is built before the base constructor, using the session passed in.
TFrmBaseVC::TFrmBaseVC(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, partnerListConfig(session), parent)
{
    setObjectName(QStringLiteral("FrmBaseVC"));
    setWindowTitle(QStringLiteral("往来单位"));
}

std::unique_ptr<TFrmBase> TFrmBaseVC::createEditor(const QVariant& key)
{
    // The editor shares this list's session and data module and has the list as its parent.
    return editorOfRecord<TFrmBaseVCEdit>(key, m_session, m_dm, this);
}

} // namespace kv
