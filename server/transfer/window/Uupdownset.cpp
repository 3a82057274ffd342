/*
 * Lays out the content editor with two areas. The upper grid of table definitions sits beside two
 * plain-text editors for the current row's serverSQL and ClientSQL fields. The lower grid holds
 * the fields dataset and has an import button added to its navigator. Both grids and both editors
 * work on the datasets of m_content. The editors are refilled on every scroll of the tables
 * dataset, and typed text is written back into the current row. Store failures reach the prompter,
 * and the content is opened only after all signals are connected.
 */
#include "transfer/window/Uupdownset.h"

#include "transfer/window/DatasetNavigator.h"

#include "transfer/core/TransferTexts.h"

#include "core/ServerTexts.h"

#include "ui/ChineseDesktop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv::server::transfer {

namespace {

const QString ServerSqlField = QStringLiteral("serverSQL");
const QString ClientSqlField = QStringLiteral("ClientSQL");

// Columns of the tables grid: eight with an empty second member, plus IDENTITY_INSERT and
// TRIGGER_Table, which carry IDENTITY and TRIGGER as their second value.
QList<DatasetColumn> tableColumns()
{
    QList<DatasetColumn> columns;
    for (const char* name : {"iorder", "updown", "serverSQL", "ClientSQL", "keyField", "showTitle", "isTime", "TimeField"})
        columns.append({QString::fromLatin1(name), {}, true});
    columns.append({QStringLiteral("IDENTITY_INSERT"), QStringLiteral("IDENTITY"), true});
    columns.append({QStringLiteral("TRIGGER_Table"), QStringLiteral("TRIGGER"), true});
    return columns;
}

} // namespace

TFrmupdownset::TFrmupdownset(const QString& settingsDatabase, const QString& branchDatabase, Prompter& prompter,
                             QWidget* parent)
    : QDialog(parent), m_content(settingsDatabase, branchDatabase), m_prompter(prompter)
{
    setObjectName(QStringLiteral("Frmupdownset"));
    useDialogFrame(*this);
    setWindowTitle(texts::ContentTitle);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);

    auto* upper = new QWidget(splitter);
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    // The delete callback removes the current row of the tables dataset through m_content.
    m_tablesGrid = new DatasetGrid(m_content.tables(), tableColumns(), [this] { m_content.deleteCurrent(m_content.tables()); },
                                   upper);
    m_tablesGrid->view()->setObjectName(QStringLiteral("DBGridEh1"));
    // With stretches of 3 and 2, the grid takes three fifths of the upper width and the editors
    // two fifths.
    upperLayout->addWidget(m_tablesGrid, 3);
    auto* memos = new QVBoxLayout;
    memos->addWidget(new QLabel(ServerSqlField, upper));
    m_serverSql = memoEditor("DBMemo1", ServerSqlField);
    memos->addWidget(m_serverSql);
    memos->addWidget(new QLabel(ClientSqlField, upper));
    m_clientSql = memoEditor("DBMemo2", ClientSqlField);
    memos->addWidget(m_clientSql);
    upperLayout->addLayout(memos, 2);

    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    m_fieldsGrid = new DatasetGrid(m_content.fields(),
                                   {{QStringLiteral("Field"), {}, true}, {QStringLiteral("DataType"), {}, true}},
                                   [this] { m_content.deleteCurrent(m_content.fields()); }, lower);
    m_fieldsGrid->view()->setObjectName(QStringLiteral("DBGridEh2"));
    auto* import = new QPushButton(texts::ImportFields, lower);
    import->setObjectName(QStringLiteral("bsSkinButton1"));
    connect(import, &QPushButton::clicked, this, &TFrmupdownset::importFields);
    // The import button is placed in the fields grid's navigator.
    m_fieldsGrid->navigator()->addWidget(import);
    lowerLayout->addWidget(m_fieldsGrid);
    layout->addWidget(splitter);

    connect(&m_content, &TransferContent::storeFailed, this,
            [this](const QString& reason) { m_prompter.error(texts::ApplicationTitle, reason); });
    // Every move to another table row refills both editors.
    connect(&m_content.tables(), &ClientDataset::afterScroll, this, &TFrmupdownset::showMemos);
    m_content.open();
    resize(900, 560);
}

QPlainTextEdit* TFrmupdownset::memoEditor(const char* name, const QString& field)
{
    auto* editor = new QPlainTextEdit(this);
    editor->setObjectName(QString::fromLatin1(name));
    // Typing writes into the current row. The handler skips while showMemos fills the editor and
    // when there is no current row, so displaying a row never edits it.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, field] {
        ClientDataset& tables = m_content.tables();
        if (m_showing || tables.currentRow() < 0)
            return;
        // A browsing dataset is put into edit first; one already editing or inserting is written
        // as it is.
        if (tables.state() == ClientDataset::State::Browse)
            tables.edit();
        tables.field(field).setAsString(editor->toPlainText());
    });
    return editor;
}

void TFrmupdownset::showMemos()
{
    // m_showing silences the textChanged handlers of both editors while setPlainText runs.
    m_showing = true;
    const ClientDataset& tables = m_content.tables();
    // With no current row, for example an empty table, both editors are cleared.
    const bool onRow = tables.currentRow() >= 0;
    m_serverSql->setPlainText(onRow ? tables.field(ServerSqlField).asString() : QString());
    m_clientSql->setPlainText(onRow ? tables.field(ClientSqlField).asString() : QString());
    m_showing = false;
}

void TFrmupdownset::importFields()
{
    QString error;
    // Fields are imported from the ClientSQL text as it stands in the editor; error is shown only
    // for Failed.
    switch (m_content.importFields(m_clientSql->toPlainText(), &error)) {
    case TransferContent::ImportResult::Imported:
        // Success needs no message.
        break;
    case TransferContent::ImportResult::MasterNotSaved:
        m_prompter.inform(texts::ApplicationTitle, texts::MasterNotSaved);
        break;
    case TransferContent::ImportResult::Failed:
        m_prompter.error(texts::ApplicationTitle, error);
        break;
    }
}

} // namespace kv::server::transfer
