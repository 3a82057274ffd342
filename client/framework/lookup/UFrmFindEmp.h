#pragma once
// The employee finder: hands back the chosen EID; lists technicians only while RBJS is ticked.
#include "framework/lookup/UFrmFindBase.h"

namespace kv {

class TFrmFindEmp : public TFrmFindBase {
    Q_OBJECT
public:
    TFrmFindEmp(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QCheckBox* RBJS = nullptr;

protected:
    void FormShow() override;
    QString queryFor(const QString& condition) const override;
};

} // namespace kv
