/*
 * Builds the send-log dialog: two date editors, a grid bound to m_rows on the local connection,
 * and refresh, export and close buttons. The constructor opens allSendLog(), so every row shows at
 * first. refresh() re-opens the same dataset with the statement and parameters that
 * sendLogBetween() builds from the two dates. Query failures go to the prompter instead of leaving
 * open(), so the dialog stays usable after a failed read.
 */
#include "sms/windows/USendLog.h"

#include "framework/grids/DataGrid.h"
#include "report/xlsx/XlsxExport.h"
#include "sms/MobileData.h"
#include "sms/SmsTexts.h"
#include "ui/ChineseDesktop.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::sms {

TFrmSendLog::TFrmSendLog(remote::Connection& local, Interaction interaction, const QDate& today, QWidget* parent)
    : QDialog(parent)
    , m_interaction(std::move(interaction))
{
    setObjectName(QStringLiteral("FrmSendLog"));
    setWindowTitle(QStringLiteral("发送记录"));
    useDialogFrame(*this);
    // The connection must be set before open() at the end of the constructor, since the dataset
    // queries through it.
    m_rows.setConnection(&local);

    const auto dateEdit = [this, &today](const QString& name) {
        auto* edit = new QDateEdit(today, this);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    };
    m_from = dateEdit(QStringLiteral("DateFrom"));
    m_to = dateEdit(QStringLiteral("DateTo"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GridLog"));
    // The time column is built on its own so that its dateFormat is set before it joins the column
    // list.
    DataGridColumn time(QStringLiteral("STime"), QStringLiteral("发送时间"), 150);
    time.dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    m_grid->setColumns({{QStringLiteral("STel"), QStringLiteral("手机号码"), 120},
                        {QStringLiteral("SContent"), QStringLiteral("发送内容"), 320},
                        {QStringLiteral("SStatus"), QStringLiteral("发送状态"), 220},
                        time});
    m_grid->setDataset(&m_rows);

    // Makes a named button wired to a member slot, so refresh and export need only one line each
    // in the filter row.
    const auto command = [this](const QString& text, const QString& name, void (TFrmSendLog::*slot)()) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("时间从"), this));
    filter->addWidget(m_from);
    filter->addWidget(new QLabel(QStringLiteral("到"), this));
    filter->addWidget(m_to);
    filter->addWidget(command(QStringLiteral("刷新"), QStringLiteral("btnRefresh"), &TFrmSendLog::refresh));
    filter->addStretch(1);
    filter->addWidget(command(QStringLiteral("导出Excel"), QStringLiteral("btnExport"), &TFrmSendLog::exportToExcel));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    // Close only accepts the dialog; nothing is saved.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    filter->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_grid, 1);
    resize(820, 480);
    // Runs last, after the grid is bound to m_rows, so the grid shows the rows as soon as they
    // arrive.
    open(allSendLog());
}

void TFrmSendLog::setPeriod(const QDate& from, const QDate& to)
{
    // Only sets the editors; the rows change on the next refresh().
    m_from->setDate(from);
    m_to->setDate(to);
}

void TFrmSendLog::open(const QString& sql, const QVariantList& params)
{
    // Any std::exception from the query is shown under the window title, and the grid keeps
    // whatever the dataset then holds.
    try {
        m_rows.open(sql, params);
    } catch (const std::exception& error) {
        m_interaction.prompter->error(windowTitle(), QString::fromUtf8(error.what()));
    }
}

void TFrmSendLog::refresh()
{
    const LogQuery query = sendLogBetween(m_from->date(), m_to->date());
    open(query.sql, query.params);
}

void TFrmSendLog::exportToExcel()
{
    const QString chosen = m_interaction.fileDialogs->saveFileName(this, QStringLiteral("导出Excel"), QStringLiteral("file1"),
                                                                   QStringLiteral("Excel 工作簿 (*.xlsx)"));
    // An empty name means the save dialog was cancelled; nothing is written.
    if (chosen.isEmpty())
        return;
    try {
        // Exports what the grid shows, m_grid->content(), not the dataset directly.
        report::exportToXlsx(m_grid->content(), report::xlsxExportName(chosen));
    } catch (const report::ExportError& error) {
        // Only report::ExportError is caught here; any other exception leaves exportToExcel().
        m_interaction.prompter->error(windowTitle(), QString::fromUtf16(texts::ExportFailed) + QString::fromUtf8(error.what()));
    }
}

} // namespace kv::sms
