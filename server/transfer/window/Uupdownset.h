#pragma once
// TFrmupdownset "内容设置": the definitions of the table-driven transfer, the tables above with the
// editors of their two SELECTs and their fields below, and "导入字段".
#include "transfer/core/TransferContent.h"

#include "ui/Interaction.h"

#include <QDialog>

class QPlainTextEdit;

namespace kv::server::transfer {

class DatasetGrid;

class TFrmupdownset : public QDialog {
    Q_OBJECT
public:
    // Throws remote::RemoteError when a database cannot be read.
    TFrmupdownset(const QString& settingsDatabase, const QString& branchDatabase, Prompter& prompter,
                  QWidget* parent = nullptr);

    TransferContent& content() { return m_content; }
    QPlainTextEdit* clientSqlEditor() const { return m_clientSql; }

    // "导入字段".
    void importFields();

private:
    QPlainTextEdit* memoEditor(const char* name, const QString& field);
    void showMemos();

    TransferContent m_content;
    Prompter& m_prompter;
    DatasetGrid* m_tablesGrid = nullptr;
    DatasetGrid* m_fieldsGrid = nullptr;
    QPlainTextEdit* m_serverSql = nullptr;
    QPlainTextEdit* m_clientSql = nullptr;
    bool m_showing = false;
};

} // namespace kv::server::transfer
