#pragma once
// The employees and technicians, grouped by branch, department or type, with the employee editor
// behind the list. Passwords are not among the list's columns.
#include "framework/grids/ListWindow.h"

namespace kv {

class TFrmBaseEmp : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseEmp(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
};

} // namespace kv
