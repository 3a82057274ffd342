/*
 * Builds the goods finder on TFrmFindBase. goodsDesign fills the design over B_Goods, returning
 * G_ID, grouped by goods nature, category and brand, and searched by code, name, initials and bar
 * code. The constructor creates the RGStore check box, then hides it and never adds it to a
 * layout, so only code sets it. While the box is checked, queryFor adds isStore=true to every
 * query. Toggling it does not trigger a search.
 */
#include "framework/lookup/UFrmFindGoods.h"

#include "framework/lookup/FinderQuery.h"

#include <QCheckBox>

namespace kv {

namespace {

FinderDesign goodsDesign()
{
    FinderDesign design;
    design.formName = QStringLiteral("FrmFindGoods");
    design.caption = QStringLiteral("查找商品");
    design.baseQuery = QStringLiteral("select * from B_Goods");
    design.resultColumn = QStringLiteral("G_ID");
    // Unlike the other two, the first grouping gives a caption and a second column name and no
    // type kind (std::nullopt); the other two read the goods category and brand type lists.
    design.groupings = {
        {QStringLiteral("RBGtype"), QStringLiteral("商品性质"), QStringLiteral("Gtype"), QStringLiteral("Gtype"), std::nullopt},
        {QStringLiteral("RBTypeName"), {}, QStringLiteral("TypeName"), {}, schema::TypeKind::GoodsCategory},
        {QStringLiteral("RBMarkName"), {}, QStringLiteral("MarkName"), {}, schema::TypeKind::Brand},
    };
    // Search matches code, name, initials (G_PY) or bar code, so a scanned bar code finds its
    // item.
    design.searchColumns = {QStringLiteral("G_ID"), QStringLiteral("G_Name"), QStringLiteral("G_PY"), QStringLiteral("G_BarCode")};
    design.preferenceName = QStringLiteral("KVFindGoodsPlace");
    design.columns = {
        {QStringLiteral("G_ID"), QStringLiteral("编号")},         {QStringLiteral("G_Name"), QStringLiteral("名称")},
        {QStringLiteral("G_PY"), QStringLiteral("简拼")},         {QStringLiteral("G_Unit"), QStringLiteral("单位")},
        {QStringLiteral("S_Price"), QStringLiteral("售价")},      {QStringLiteral("TypeName"), QStringLiteral("类别")},
        {QStringLiteral("MarkName"), QStringLiteral("品牌")},     {QStringLiteral("G_BarCode"), QStringLiteral("条码")},
    };
    return design;
}

} // namespace

TFrmFindGoods::TFrmFindGoods(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmFindBase(session, dm, goodsDesign(), parent)
    , RGStore(new QCheckBox(QStringLiteral("只显示库存商品"), this))
{
    RGStore->setObjectName(QStringLiteral("RGStore"));
    // Hidden right after creation, so a caller must check it before the search runs for the filter
    // to apply to the first list.
    RGStore->hide();
}

QString TFrmFindGoods::queryFor(const QString& condition) const
{
    if (!RGStore->isChecked())
        return TFrmFindBase::queryFor(condition);
    // Same pattern as the employee finder: the fixed condition is merged with the user's
    // condition, then the base builds the query.
    return TFrmFindBase::queryFor(lookup::withFixedCondition(QStringLiteral("isStore=true"), condition));
}

} // namespace kv
