#pragma once
// The editor of one entry of the type dictionary, within the kind it was opened for: the code and
// the name are unique within the kind only. After a save it starts an empty entry of the same kind.
#include "catalogues/CatalogueEditDialog.h"

namespace kv {

class TFrmBTypeEdit : public CatalogueEditDialog {
    Q_OBJECT
public:
    // kind: the stored kind name, the caption of the list's tab.
    TFrmBTypeEdit(TCanYinPublic& session, TDM& dm, const QString& kind, QWidget* parent = nullptr);

    const QString& kind() const { return m_kind; }
    QLineEdit* code() const { return m_code; }
    QLineEdit* name() const { return m_name; }

protected:
    void FormShow() override;
    void fillNewRecord() override;
    QString uniquenessCondition() const override;
    QWidget* firstClassificationControl() const override;

private:
    QString m_kind;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_name = nullptr;
};

} // namespace kv
