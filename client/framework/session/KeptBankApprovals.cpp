#include "framework/session/KeptBankApprovals.h"

#include "text/IniFile.h"

namespace kv {

namespace {

const QString Section = QStringLiteral("BankApprovals");
constexpr QChar Separator = u'|';

} // namespace

std::optional<BankApproval> KeptBankApprovals::find(const QString& billNo) const
{
    const QString kept = IniFile(m_path).readString(Section, billNo);
    const qsizetype separator = kept.lastIndexOf(Separator);
    if (separator <= 0)
        return std::nullopt;
    const std::optional<Money> amount = Money::parse(kept.mid(separator + 1));
    if (!amount)
        return std::nullopt;
    return BankApproval{kept.left(separator), *amount};
}

bool KeptBankApprovals::keep(const QString& billNo, const BankApproval& approval)
{
    return IniFile(m_path).writeString(Section, billNo, approval.reference + Separator + approval.amount.toString());
}

void KeptBankApprovals::forget(const QString& billNo)
{
    IniFile(m_path).deleteKey(Section, billNo);
}

} // namespace kv
