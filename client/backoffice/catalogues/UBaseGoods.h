#pragma once
// The goods and timed services, grouped by kind, category or brand, with the item editor behind
// the list.
#include "framework/grids/ListWindow.h"

namespace kv {

class TFrmBaseGoods : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseGoods(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
};

} // namespace kv
