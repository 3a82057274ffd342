#pragma once
// Approvals of the bank card terminal that no settlement has used yet, by bill number. They are
// written into BankApprovals.ini in the home folder the moment the terminal approves and removed
// when a settlement saved them or a void cancelled them, so that neither closing the checkout
// window nor the end of the program lets the guest's card be charged a second time.
#include "text/Money.h"

#include <QString>

#include <optional>

namespace kv {

struct BankApproval {
    QString reference;
    Money amount;
};

class KeptBankApprovals {
public:
    explicit KeptBankApprovals(QString path) : m_path(std::move(path)) {}

    std::optional<BankApproval> find(const QString& billNo) const;
    // False when the file cannot be written.
    bool keep(const QString& billNo, const BankApproval& approval);
    void forget(const QString& billNo);
    // A void of the terminal cancels exactly the approval of that reference, whichever bill's
    // window it was made from: the bill it was kept for, or nothing when none is kept.
    std::optional<QString> forgetVoided(const QString& reference);

private:
    QString m_path;
};

} // namespace kv
