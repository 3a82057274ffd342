/*
 * Builds the goods and services list over B_Goods: goodsListConfig sets the AG_ID key, fifteen
 * columns, three groupings and the export table, and the constructor hands that configuration to
 * ListWindow. createEditor supplies the item editor for a key, sharing this window's session and
 * data module.
 */
#include "catalogues/UBaseGoods.h"

#include "catalogues/UBaseGoodsEdit.h"
#include "framework/widgets/Captions.h"

namespace kv {

namespace {

ListWindow::Config goodsListConfig(TCanYinPublic& session)
{
    ListWindow::Config config;
    config.table = QStringLiteral("B_Goods");
    config.idField = QStringLiteral("AG_ID");
    config.columns = {{QStringLiteral("G_ID"), QStringLiteral("编号"), 80},
                      {QStringLiteral("G_Name"), QStringLiteral("名称"), 150},
                      {QStringLiteral("GType"), QStringLiteral("类型"), 80},
                      {QStringLiteral("TypeName"), QStringLiteral("类别"), 80},
                      {QStringLiteral("MarkName"), QStringLiteral("品牌"), 80},
                      {QStringLiteral("G_Unit"), QStringLiteral("单位"), 50},
                      {QStringLiteral("G_BarCode"), QStringLiteral("条码"), 110},
                      {QStringLiteral("G_PY"), QStringLiteral("拼音码"), 70},
                      {QStringLiteral("I_Price"), QStringLiteral("进价"), 70},
                      {QStringLiteral("S_Price"), QStringLiteral("售价"), 70},
                      {QStringLiteral("FLMoney"), QStringLiteral("积分"), 50},
                      {QStringLiteral("UseTime"), QStringLiteral("消费时长(分钟)"), 100},
                      {QStringLiteral("isStore"), QStringLiteral("控制库存"), 70},
                      {QStringLiteral("isCH"), QStringLiteral("不打折"), 60},
                      {QStringLiteral("Remark"), QStringLiteral("备注"), 150}};
    // Indexes 8 and 9 are I_Price and S_Price in the list above, so inserting or moving a column
    // before them would give the money format to the wrong columns; FLMoney at 10 stays a plain
    // number.
    for (int column : {8, 9})
        config.columns[column].money = true;
    // The category and brand groupings take their type-list names from the session through
    // typeKindName, which is why this function needs the session.
    config.groupings = {ListWindow::dictionaryGrouping("CBGType", QStringLiteral("类型"), QStringLiteral("Gtype"), QStringLiteral("GType")),
                        ListWindow::typeListGrouping("CBTypeName", QStringLiteral("类别"),
                                         typeKindName(session, schema::TypeKind::GoodsCategory), QStringLiteral("TypeName")),
                        ListWindow::typeListGrouping("CBMarkName", QStringLiteral("品牌"), typeKindName(session, schema::TypeKind::Brand),
                                         QStringLiteral("MarkName"))};
    config.excelTable = QStringLiteral("B_Goods");
    return config;
}

} // namespace

// The configuration is built in the initialiser list, before the base constructor runs, so the
// session is already needed here and not only later.
TFrmBaseGoods::TFrmBaseGoods(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, goodsListConfig(session), parent)
{
    setObjectName(QStringLiteral("FrmBaseGoods"));
    setWindowTitle(QStringLiteral("商品及服务项目"));
}

std::unique_ptr<TFrmBase> TFrmBaseGoods::createEditor(const QVariant& key)
{
    // The editor gets the list's session and data module, with this window as its parent.
    return editorOfRecord<TFrmBaseGoodsEdit>(key, m_session, m_dm, this);
}

} // namespace kv
