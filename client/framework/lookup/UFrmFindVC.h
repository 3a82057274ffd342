#pragma once
// The partner finder: hands back the chosen VCID; lists suppliers or customers by the partner
// kind, or every partner for the kind filter "all".
#include "framework/lookup/UFrmFindBase.h"

namespace kv {

class TFrmFindVC : public TFrmFindBase {
    Q_OBJECT
public:
    TFrmFindVC(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    bool PartnerKind = false;
    QString KindFilter;

protected:
    QString queryFor(const QString& condition) const override;
    bool escClearsSearch() const override { return true; }
};

} // namespace kv
