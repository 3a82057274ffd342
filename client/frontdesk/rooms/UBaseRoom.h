#pragma once
// The rooms (hand tags) of every branch, grouped by type, floor or charging kind, with the room
// editor behind it.
#include "framework/grids/ListWindow.h"

namespace kv {

class TFrmBaseRoom : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseRoom(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    static Config listConfig();

protected:
    void FormShow() override;
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
};

} // namespace kv
