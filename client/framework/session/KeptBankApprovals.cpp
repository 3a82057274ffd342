/*
 * Keeps each approval in the BankApprovals section of an ini file, with the bill number as key and
 * "reference|amount" as value. Every call opens the file anew, so nothing is cached between calls.
 */
#include "framework/session/KeptBankApprovals.h"

#include "text/IniFile.h"

namespace kv {

namespace {

const QString Section = QStringLiteral("BankApprovals");
constexpr QChar Separator = u'|';

std::optional<BankApproval> parsed(const QString& kept)
{
    // The last separator splits the value, so a reference may itself contain '|': "A|B|12.50"
    // gives reference "A|B" and amount 12.50. A value with no separator, or with an empty
    // reference, counts as no approval.
    const qsizetype separator = kept.lastIndexOf(Separator);
    if (separator <= 0)
        return std::nullopt;
    const std::optional<Money> amount = Money::parse(kept.mid(separator + 1));
    if (!amount)
        return std::nullopt;
    return BankApproval{kept.left(separator), *amount};
}

} // namespace

std::optional<BankApproval> KeptBankApprovals::find(const QString& billNo) const
{
    return parsed(IniFile(m_path).readString(Section, billNo));
}

bool KeptBankApprovals::keep(const QString& billNo, const BankApproval& approval)
{
    return IniFile(m_path).writeString(Section, billNo, approval.reference + Separator + approval.amount.toString());
}

void KeptBankApprovals::forget(const QString& billNo)
{
    IniFile(m_path).deleteKey(Section, billNo);
}

std::optional<QString> KeptBankApprovals::forgetVoided(const QString& reference)
{
    IniFile file(m_path);
    for (const IniEntry& entry : file.readSection(Section)) {
        const std::optional<BankApproval> approval = parsed(entry.value);
        // Only the first bill kept with that reference is removed.
        if (approval && approval->reference == reference) {
            file.deleteKey(Section, entry.key);
            return entry.key;
        }
    }
    return std::nullopt;
}

} // namespace kv
