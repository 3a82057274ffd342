#pragma once
// The caption editor: lists the keys of one window's section of the caption file and writes the
// edited texts back.
#include "framework/widgets/UFrmBase.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kv {

class TFrmLanguageEdit : public TFrmBase {
    Q_OBJECT
public:
    explicit TFrmLanguageEdit(QWidget* parent = nullptr);

    // The section to edit: the window's name. Set before the editor is shown.
    void setSection(const QString& section) { m_section = section; }
    QString section() const { return m_section; }

    // Puts the edit field's text into the selected row.
    void modifySelectedRow();
    // Writes every row into the caption file, then confirms with message 1029.
    void save();

    bool enterPressed(QWidget* focus) override;

protected:
    void FormShow() override;

private:
    void loadSection();
    void showSelectedValue();

    QString m_section;
    QTableWidget* m_rows = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_modify = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace kv
