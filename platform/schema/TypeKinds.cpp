#include "schema/TypeKinds.h"

#include <array>

namespace kv::schema {

namespace {

// In tab order; the member class and branch words are also written literally by the server's
// maintenance and the upgrade rules, so they must never change.
constexpr std::array<const char16_t*, TypeKindCount> kCaptions = {
    u"会员等级", u"商品类别", u"商品品牌", u"计量单位", u"分店资料", u"员工类型",
    u"付款方式", u"银行",     u"部门",     u"房间类型", u"楼层",     u"消费原因",
    u"结账原因", u"往来类别", u"付款内容", u"收支内容",
};

} // namespace

QString typeKindCaption(TypeKind kind)
{
    return QString::fromUtf16(kCaptions.at(size_t(kind)));
}

QString typeKindCaptionKey(TypeKind kind)
{
    return QStringLiteral("bsSkinTabControl1") + QString::number(int(kind));
}

} // namespace kv::schema
