#pragma once
// The editor of one employee or technician. After a save it proposes the next code with the same
// branch, department, type, sex and marital state. The password button stores the password only in
// its scrambled form, together with the row's other pending changes.
#include "catalogues/CatalogueEditDialog.h"

#include <functional>
#include <optional>

namespace kv {

// Asks for a password with a masked entry; the typed text, or nullopt when cancelled.
using PasswordPrompt = std::function<std::optional<QString>(QWidget* owner)>;

// The password dialog the employee editor asks through; installed by the program's main. Until
// one is installed, the password button says the function is not available.
void installEmployeePasswordPrompt(PasswordPrompt prompt);

class TFrmBaseEmpEdit : public CatalogueEditDialog {
    Q_OBJECT
public:
    TFrmBaseEmpEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // The password button: the checks of OK, the password, then the row saved at once.
    void setPassword();

    // The dialog the password button asks through: the installed one unless replaced.
    PasswordPrompt askPassword;

    QComboBox* branch() const { return m_branch; }

protected:
    QWidget* firstClassificationControl() const override;

private:
    QComboBox* m_branch = nullptr;
};

} // namespace kv
