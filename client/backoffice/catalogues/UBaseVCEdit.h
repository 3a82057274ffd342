#pragma once
// The editor of one partner (supplier or customer). After a save it proposes the next code with the
// same partner kind and category.
#include "catalogues/CatalogueEditDialog.h"

namespace kv {

class TFrmBaseVCEdit : public CatalogueEditDialog {
    Q_OBJECT
public:
    TFrmBaseVCEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QComboBox* partnerKind() const { return m_kind; }
    QComboBox* category() const { return m_category; }

protected:
    QWidget* firstClassificationControl() const override;

private:
    QComboBox* m_kind = nullptr;
    QComboBox* m_category = nullptr;
};

} // namespace kv
