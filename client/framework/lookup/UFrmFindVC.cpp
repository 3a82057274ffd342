/*
 * Builds the partner finder on TFrmFindBase. partnerDesign fills the design over B_VC, returning
 * VCID, grouped by partner nature and category. queryFor does not call the base builder. It reads
 * a dictionary title chosen by PartnerKind and turns it, with KindFilter, into a kind condition.
 * It then joins that condition with the user's one in partnerFinderQuery. Set PartnerKind and
 * KindFilter before the first search.
 */
#include "framework/lookup/UFrmFindVC.h"

#include "framework/session/UDM.h"
#include "framework/lookup/FinderQuery.h"
#include "schema/SeedRows.h"

namespace kv {

namespace {

FinderDesign partnerDesign()
{
    FinderDesign design;
    design.formName = QStringLiteral("FrmFindVC");
    design.caption = QStringLiteral("查找往来单位");
    design.baseQuery = QStringLiteral("select * from B_VC");
    design.resultColumn = QStringLiteral("VCID");
    design.groupings = {
        {QStringLiteral("RBVCType"), QStringLiteral("单位性质"), QStringLiteral("VCType"), QStringLiteral("VCType"), std::nullopt},
        {QStringLiteral("RBTypeName"), {}, QStringLiteral("TypeName"), {}, schema::TypeKind::PartnerCategory},
    };
    design.searchColumns = {QStringLiteral("VCID"), QStringLiteral("VCName"), QStringLiteral("Man"), QStringLiteral("Mobile"),
                            QStringLiteral("Tel")};
    // The partner finder shares the goods finder's preference.
    design.preferenceName = QStringLiteral("KVFindGoodsPlace");
    design.columns = {
        {QStringLiteral("VCID"), QStringLiteral("编号")},     {QStringLiteral("VCName"), QStringLiteral("名称")},
        {QStringLiteral("VCType"), QStringLiteral("性质")},   {QStringLiteral("TypeName"), QStringLiteral("类别")},
        {QStringLiteral("Man"), QStringLiteral("联系人")},    {QStringLiteral("Mobile"), QStringLiteral("手机")},
        {QStringLiteral("Tel"), QStringLiteral("电话")},
    };
    return design;
}

} // namespace

TFrmFindVC::TFrmFindVC(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmFindBase(session, dm, partnerDesign(), parent)
{
}

QString TFrmFindVC::queryFor(const QString& condition) const
{
    // PartnerKind true takes the title of the customer-kind dictionary row, false the
    // supplier-kind one; that title is passed on as the excluded kind.
    const QString excluded = dm().CDS_Dit().titleOf(PartnerKind ? schema::CustomerKindDictionaryRow : schema::SupplierKindDictionaryRow);
    // The table text is repeated here instead of read from the design, so a change to baseQuery
    // must be made in both places.
    return lookup::partnerFinderQuery(QStringLiteral("select * from B_VC"), lookup::partnerKindCondition(KindFilter, excluded),
                                      condition);
}

} // namespace kv
