#pragma once
// The partners (suppliers and customers), grouped by partner kind or category, with the partner
// editor behind the list.
#include "framework/grids/ListWindow.h"

namespace kv {

class TFrmBaseVC : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseVC(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
};

} // namespace kv
