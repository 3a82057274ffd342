#pragma once
// The kinds of the type dictionary B_BaseType. A row stores its kind as the kind's caption, so the
// captions are data: the caption file (section "FrmBTypebsSkinTabControl1", key
// "bsSkinTabControl1" + the kind's number) must give exactly these words, or the lists and the
// rows they select part ways.
#include <QString>

namespace kv::schema {

enum class TypeKind {
    MemberClass = 0,
    GoodsCategory = 1,
    Brand = 2,
    Unit = 3,
    Branch = 4,
    EmployeeType = 5,
    PaymentWay = 6,
    Bank = 7,
    Department = 8,
    RoomType = 9,
    Floor = 10,
    ConsumptionReason = 11,
    CheckoutReason = 12,
    PartnerCategory = 13,
    PartnerPaymentContent = 14,
    IncomeContent = 15,
};

inline constexpr int TypeKindCount = 16;

// The caption stored in B_BaseType.BType ("会员等级", "分店资料", ...).
QString typeKindCaption(TypeKind kind);
// The caption file key of the kind's tab ("bsSkinTabControl14" for branches).
QString typeKindCaptionKey(TypeKind kind);

// The branch row every company database starts with; its name is the branch code (EFD) of a
// fresh installation.
inline constexpr char16_t HeadOfficeCode[] = u"00";
inline constexpr char16_t HeadOfficeName[] = u"总店";

} // namespace kv::schema
