#pragma once
// The goods finder: hands back the chosen G_ID; can be held to stock items.
#include "framework/lookup/UFrmFindBase.h"

namespace kv {

class TFrmFindGoods : public TFrmFindBase {
    Q_OBJECT
public:
    TFrmFindGoods(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // Set by the caller, never shown: stock items only.
    QCheckBox* RGStore = nullptr;

protected:
    QString queryFor(const QString& condition) const override;
};

} // namespace kv
