/*
 * Edits one section of the caption file in a dialog. FormShow loads the section named by m_section
 * into a table of read-only key/value rows. Selecting a row copies its value into the edit field.
 * The Modify button, or Enter in that field, copies the text back into the selected row. Save
 * writes every row to the file. Because the rows are reloaded on each FormShow, setSection must be
 * called before the dialog is shown, and row edits live only in the table until Save.
 */
#include "framework/widgets/ULanguageEdit.h"

#include "framework/session/UCanYinPublic.h"
#include "text/IniFile.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

enum Column { KeyColumn = 0, ValueColumn = 1 };

// The cells can't be edited in place, so the only way a value changes is through the edit field
// and modifySelectedRow.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TFrmLanguageEdit::TFrmLanguageEdit(QWidget* parent)
    : TFrmBase(parent)
    , m_rows(new QTableWidget(0, 2, this))
    , m_edit(new QLineEdit(this))
    , m_modify(new QPushButton(QStringLiteral("修改"), this))
    , m_save(new QPushButton(QStringLiteral("保存"), this))
    , m_close(new QPushButton(QStringLiteral("关闭"), this))
{
    setObjectName(QStringLiteral("FrmLanguageEdit"));
    setWindowTitle(QStringLiteral("语言修改"));
    m_rows->setObjectName(QStringLiteral("StringGrid1"));
    m_rows->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("内容")});
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_modify->setObjectName(QStringLiteral("btnModify"));
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_close->setObjectName(QStringLiteral("btnClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_edit, 1);
    buttons->addWidget(m_modify);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rows);
    layout->addLayout(buttons);
    resize(560, 420);

    // Selecting a row, including the first-row selection made by loadSection, fills the edit field
    // with that row's value.
    connect(m_rows, &QTableWidget::itemSelectionChanged, this, &TFrmLanguageEdit::showSelectedValue);
    connect(m_modify, &QPushButton::clicked, this, &TFrmLanguageEdit::modifySelectedRow);
    connect(m_save, &QPushButton::clicked, this, &TFrmLanguageEdit::save);
    // Close writes nothing, so row changes made since the last Save are lost.
    connect(m_close, &QPushButton::clicked, this, &TFrmLanguageEdit::reject);
}

void TFrmLanguageEdit::FormShow()
{
    TFrmBase::FormShow();
    loadSection();
}

void TFrmLanguageEdit::loadSection()
{
    // The file path comes from iniPath applied to the captions name. A section that is missing or
    // empty gives no rows.
    const QList<IniEntry> entries = IniFile(golPub().iniPath(golPub().files().captions)).readSection(m_section);
    // The table is cleared before refilling, so showing the dialog again doesn't add the same rows
    // twice.
    m_rows->setRowCount(0);
    for (const IniEntry& entry : entries) {
        const int row = m_rows->rowCount();
        m_rows->insertRow(row);
        m_rows->setItem(row, KeyColumn, readOnlyItem(entry.key));
        m_rows->setItem(row, ValueColumn, readOnlyItem(entry.value));
    }
    // Selecting row 0 fires itemSelectionChanged, so the edit field starts with the first value.
    // An empty section leaves the field as it was.
    if (m_rows->rowCount() > 0)
        m_rows->selectRow(0);
}

void TFrmLanguageEdit::showSelectedValue()
{
    const int row = m_rows->currentRow();
    // currentRow is -1 when the table has no current row, for example right after it was cleared.
    if (row >= 0)
        m_edit->setText(m_rows->item(row, ValueColumn)->text());
}

void TFrmLanguageEdit::modifySelectedRow()
{
    const int row = m_rows->currentRow();
    if (row >= 0)
        m_rows->item(row, ValueColumn)->setText(m_edit->text());
}

void TFrmLanguageEdit::save()
{
    const QString& file = golPub().files().captions;
    // Every row is written, changed or not, with one WriteIniText call per key under m_section.
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        golPub().WriteIniText(file, m_section, m_rows->item(row, KeyColumn)->text(),
                              m_rows->item(row, ValueColumn)->text());
    }
    golPub().ShowMessageCode(QStringLiteral("1029"));
}

bool TFrmLanguageEdit::enterPressed(QWidget* focus)
{
    // Enter in the edit field applies its text to the selected row and reports the key as handled.
    // Enter anywhere else goes to TFrmBase.
    if (focus == m_edit) {
        modifySelectedRow();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

} // namespace kv
