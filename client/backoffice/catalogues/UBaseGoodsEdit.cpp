/*
 * Sets up the editor of one goods row in B_Goods. goodsConfig names AG_ID as the key, G_ID as the
 * code, G_Name as the name and four columns carried to the next entry. The constructor adds one
 * control per column and keeps the four lists it needs later. refreshForNextEntry reapplies the
 * captions, and firstClassificationControl names the kind list.
 */
#include "catalogues/UBaseGoodsEdit.h"

#include <QComboBox>

namespace kv {

namespace {

MasterEditDialog::Config goodsConfig()
{
    MasterEditDialog::Config config;
    config.table = QStringLiteral("B_Goods");
    config.keyField = QStringLiteral("AG_ID");
    config.codeField = QStringLiteral("G_ID");
    config.nameField = QStringLiteral("G_Name");
    config.nameMissingCode = QStringLiteral("2006");
    // Each carried column is also bound to a list in the constructor: GType to the kind list, and
    // G_Unit, TypeName and MarkName to type lists.
    config.carriedFields = {QStringLiteral("GType"), QStringLiteral("G_Unit"), QStringLiteral("TypeName"),
                            QStringLiteral("MarkName")};
    return config;
}

} // namespace

TFrmBaseGoodsEdit::TFrmBaseGoodsEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : CatalogueEditDialog(session, dm, goodsConfig(), parent)
{
    setObjectName(QStringLiteral("FrmBaseGoodsEdit"));
    setWindowTitle(QStringLiteral("商品及服务项目"));
    // The kind list is the only one drawn from the dictionary. Category, brand and unit come from
    // the type dictionary by kind. These four combos are kept as members for the accessors and for
    // firstClassificationControl.
    m_kind = addDictionaryList("Label1", QStringLiteral("类型:"), QStringLiteral("GType"), QStringLiteral("Gtype"));
    addText("Label2", QStringLiteral("编号:"), QStringLiteral("G_ID"));
    // The trailing true is passed only for the name and the remark.
    addText("Label3", QStringLiteral("名称:"), QStringLiteral("G_Name"), true);
    addText("Label4", QStringLiteral("条码:"), QStringLiteral("G_BarCode"));
    addText("Label5", QStringLiteral("拼音码:"), QStringLiteral("G_PY"));
    m_category = addTypeList("Label6", QStringLiteral("类别:"), QStringLiteral("TypeName"), schema::TypeKind::GoodsCategory);
    m_brand = addTypeList("Label7", QStringLiteral("品牌:"), QStringLiteral("MarkName"), schema::TypeKind::Brand);
    m_unit = addTypeList("Label8", QStringLiteral("单位:"), QStringLiteral("G_Unit"), schema::TypeKind::Unit);
    // Minutes and the two stock bounds use whole-number entry. Prices, commission amount,
    // commission rate and points all use amount entry.
    addWholeNumber("Label9", QStringLiteral("消费时长(分钟):"), QStringLiteral("UseTime"));
    addAmount("Label10", QStringLiteral("进价:"), QStringLiteral("I_Price"));
    addAmount("Label11", QStringLiteral("售价:"), QStringLiteral("S_Price"));
    addAmount("Label12", QStringLiteral("提成金额:"), QStringLiteral("TCMoney"));
    addAmount("Label13", QStringLiteral("提成比例:"), QStringLiteral("TCRate"));
    addAmount("Label14", QStringLiteral("积分:"), QStringLiteral("FLMoney"));
    addWholeNumber("Label15", QStringLiteral("最大库存:"), QStringLiteral("MaxStoreNum"));
    addWholeNumber("Label16", QStringLiteral("最小库存:"), QStringLiteral("MinStoreNum"));
    addCheck("chkisStore", QStringLiteral("控制库存"), QStringLiteral("isStore"));
    addCheck("chkisCH", QStringLiteral("不打折"), QStringLiteral("isCH"));
    addText("Label17", QStringLiteral("备注:"), QStringLiteral("Remark"), true);
    resize(560, 420);
}

void TFrmBaseGoodsEdit::refreshForNextEntry()
{
    // ApplyCaptions is the only step this editor adds before the next entry.
    ApplyCaptions();
}

QWidget* TFrmBaseGoodsEdit::firstClassificationControl() const
{
    // The kind list heads the layout and is named as the first classification control.
    return m_kind;
}

} // namespace kv
