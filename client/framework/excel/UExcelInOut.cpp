/*
 * Runs the Excel exchange window. Its "确定" button runs either the grid export or the import,
 * depending on the visible page. The import reads the table's template columns, then the first
 * sheet of the chosen file, and hands both to ExcelImporter over the session's socket connection.
 * Each failure shows a message code plus a detail line through showFailure. installExcelExchange
 * builds one window per request, copies the request's fields into it before it is shown, and runs
 * it modally.
 */
#include "framework/excel/UExcelInOut.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/excel/ExcelImport.h"
#include "framework/excel/USet.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/PatternParts.h"
#include "report/xlsx/XlsxExport.h"
#include "settings/Home.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString DataFileName = QStringLiteral("Data\\VIZuvo.db");
const QString SaveCaption = QStringLiteral("保存文件");
const QString ExportFilter = QStringLiteral("Excel文件 (*.xlsx)");
const QString ImportFilter = QStringLiteral("Excel文件 (*.xlsx *.xls)");
const QString ProposedName = QStringLiteral("file1");

// Joins the failure's position and reason. For example, row 5, column "名称" and reason R give
// "第5行，“名称”列：R". With no row above 0 and no column name, only the reason is returned.
QString failureText(const ImportFailure& failure)
{
    QString where;
    if (failure.sheetRow > 0)
        where += QStringLiteral("第%1行").arg(failure.sheetRow);
    if (!failure.column.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral("，")) + QStringLiteral("“%1”列").arg(failure.column);
    return where.isEmpty() ? failure.reason : where + QStringLiteral("：") + failure.reason;
}

} // namespace

TFrmExcelInOut::TFrmExcelInOut(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent), m_session(session), m_dm(dm)
{
    setObjectName(QStringLiteral("FrmExcelInOut"));
    setWindowTitle(QStringLiteral("Excel导入导出"));
    buildWindow();
    resize(460, 240);
}

TFrmExcelInOut::~TFrmExcelInOut() = default;

void TFrmExcelInOut::buildWindow()
{
    m_pages = named(new QTabWidget(this), "bsSkinPageControl1");

    auto* exportPage = named(new QWidget, "bsSkinTabSheet1");
    auto* exportText = named(new QLabel(QStringLiteral("把列表中的全部记录导出为Excel文件（.xlsx）。"), exportPage), "Label1");
    exportText->setWordWrap(true);
    auto* exportLayout = new QVBoxLayout(exportPage);
    exportLayout->addWidget(exportText);
    exportLayout->addStretch();
    m_pages->addTab(exportPage, QStringLiteral("导出Excel"));

    m_importPage = named(new QWidget, "bsSkinTabSheet2");
    auto* fileLabel = named(new QLabel(QStringLiteral("选择导入Excel"), m_importPage), "bsSkinStdLabel1");
    m_importFile = named(new QLineEdit(m_importPage), "bsSkinEdit2");
    auto* browse = named(new QToolButton(m_importPage), "bsSkinEdit2Button");
    browse->setText(QStringLiteral("…"));
    connect(browse, &QToolButton::clicked, this, &TFrmExcelInOut::chooseImportFile);
    QPushButton* sample = namedButton("bsSkinSpeedButton1", QStringLiteral("打开样表"), m_importPage);
    connect(sample, &QPushButton::clicked, this, &TFrmExcelInOut::openSampleSheet);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_importFile);
    fileRow->addWidget(browse);
    auto* importLayout = new QVBoxLayout(m_importPage);
    importLayout->addWidget(fileLabel);
    importLayout->addLayout(fileRow);
    importLayout->addWidget(sample, 0, Qt::AlignLeft);
    importLayout->addStretch();
    m_pages->addTab(m_importPage, QStringLiteral("从Excel导入"));

    const DialogButtons buttons(*this, [this] { confirm(); }, {"sptOK", QStringLiteral("确定")},
                                {"sptClose", QStringLiteral("关闭")});

    auto* designer = new QAction(this);
    designer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    designer->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(designer);
    connect(designer, &QAction::triggered, this, &TFrmExcelInOut::openTemplateDesigner);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons.row());
}

void TFrmExcelInOut::FormShow()
{
    ensureDefaultCaptions(m_session, *this, findChildren<QObject*>());
    TFrmBase::FormShow();
    // AllowImport is read here, when the window is shown, so the caller must set it before
    // showing. When it is false, the import tab is hidden and confirm can only export.
    m_pages->setTabVisible(m_pages->indexOf(m_importPage), AllowImport);
}

void TFrmExcelInOut::confirm()
{
    // The visible page decides the command. An empty or blank import path stops here and leaves
    // the window open.
    const bool importing = m_pages->currentWidget() == m_importPage;
    if (importing && m_importFile->text().trimmed().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("9167"));
        return;
    }
    if (importing)
        ImportFromExcel();
    else
        ExportGrid();
    // The window closes after either command, whether or not that command succeeded.
    accept();
}

bool TFrmExcelInOut::ExportGrid()
{
    if (!SourceGrid)
        return false;
    const QString chosen = m_session.fileDialogs().saveFileName(this, SaveCaption, ProposedName, ExportFilter);
    if (chosen.isEmpty())
        return false;
    // The failure message names this derived file name, not the one typed in the dialog.
    const QString fileName = report::xlsxExportName(chosen);
    try {
        WaitCursor wait;
        report::exportToXlsx(SourceGrid->content(), fileName);
    } catch (const report::ExportError&) {
        showFailure(QStringLiteral("9121"), fileName);
        return false;
    }
    return true;
}

bool TFrmExcelInOut::ImportFromExcel()
{
    const QString file = m_importFile->text().trimmed();
    QList<TemplateColumn> columns;
    // The template is read before the workbook. A table without a template therefore fails before
    // any sheet is opened.
    try {
        columns = readTemplateColumns(templatePath(TableName));
    } catch (const TemplateError&) {
        showFailure(QStringLiteral("9163"), QStringLiteral("Exel\\%1.qxl").arg(TableName));
        return false;
    }
    std::optional<ImportResult> result;
    try {
        WaitCursor wait;
        const report::Sheet sheet = report::readFirstSheet(file);
        result = ExcelImporter(m_dm.SocketCon(), TableName, DefaultValue).run(sheet, columns);
    } catch (const report::SheetError& error) {
        // A too-large sheet gets its own message code. Every other sheet error shares one code,
        // and both show only the file's name.
        showFailure(error.kind() == report::SheetError::Kind::TooLarge ? QStringLiteral("9161") : QStringLiteral("9160"),
                    QFileInfo(file).fileName());
        return false;
    }
    // result is always set here, because every path that leaves it empty returns from the catch
    // above. A failure reported by the importer carries the row and column text built by
    // failureText.
    if (result->failure) {
        showFailure(QStringLiteral("9162"), failureText(*result->failure));
        return false;
    }
    m_session.ShowMessageCode(QStringLiteral("1032"));
    return true;
}

void TFrmExcelInOut::chooseImportFile()
{
    const QString chosen =
        m_session.fileDialogs().openFileName(this, QStringLiteral("选择导入Excel"), m_importFile->text(), ImportFilter);
    if (!chosen.isEmpty())
        m_importFile->setText(chosen);
}

void TFrmExcelInOut::openSampleSheet()
{
    // An empty path means no sample sheet exists for the table. The message then names the
    // expected Exel\<table>.xlsx.
    const QString path = sampleSheetPath(TableName);
    if (path.isEmpty()) {
        showFailure(QStringLiteral("9166"), QStringLiteral("Exel\\%1.xlsx").arg(TableName));
        return;
    }
    if (!m_session.opener().open(QUrl::fromLocalFile(path)))
        m_session.ShowMessageCode(QStringLiteral("9169"));
}

void TFrmExcelInOut::openTemplateDesigner()
{
    // The designer only opens when the data file exists under the home folder. Otherwise the
    // shortcut does nothing and shows no message.
    if (!QFileInfo(Home::path(DataFileName)).isFile())
        return;
    TFrmSet designer(m_session, this);
    m_session.runModal(designer);
}

void TFrmExcelInOut::showFailure(const QString& code, const QString& detail)
{
    m_session.prompter().warn(QStringLiteral("提示"),
                              m_session.GetMessageText(QStringLiteral("china"), code) + u'\n' + detail);
}

void installExcelExchange(TCanYinPublic& session, TDM& dm)
{
    // The lambda keeps session and dm by reference, so both must outlive the registration. The
    // window lives on the stack and is released as soon as runModal returns.
    registerExcelExchange([&session, &dm](const ExcelExchangeRequest& request) {
        TFrmExcelInOut window(session, dm, request.owner);
        window.SourceGrid = request.sourceGrid;
        window.TableName = request.tableName;
        window.DefaultValue = request.defaultValue;
        window.AllowImport = request.allowImport;
        session.runModal(window);
    });
}

} // namespace kv
