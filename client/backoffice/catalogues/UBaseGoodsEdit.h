#pragma once
// The editor of one item of the goods and services catalogue, keyed by AG_ID. After a save it
// proposes the next code with the same kind, unit, category and brand, and reads its captions and
// lists again, so entries added meanwhile to the type dictionary are offered. The pictures of an
// item are kept on its row and not edited here.
#include "catalogues/CatalogueEditDialog.h"

namespace kv {

class TFrmBaseGoodsEdit : public CatalogueEditDialog {
    Q_OBJECT
public:
    TFrmBaseGoodsEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QComboBox* itemKind() const { return m_kind; }
    QComboBox* category() const { return m_category; }
    QComboBox* brand() const { return m_brand; }
    QComboBox* unit() const { return m_unit; }

protected:
    void refreshForNextEntry() override;
    QWidget* firstClassificationControl() const override;

private:
    QComboBox* m_kind = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_brand = nullptr;
    QComboBox* m_unit = nullptr;
};

} // namespace kv
