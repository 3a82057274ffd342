/*
 * A dialog that moves one report between a file and the server. Export reads the report given by
 * rid from the server and writes it to a file the operator picks; import reads the chosen file and
 * passes it to importReport. Both share the file field: chooseFile and a finished export fill it,
 * and an import takes its path from it. The progress bar is sized before each transfer and stepped
 * as the transfer runs.
 */
#include "framework/reports/URepInOut.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/PatternParts.h"
#include "framework/reports/ReportExchange.h"
#include "framework/reports/ReportRules.h"
#include "settings/Home.h"
#include "ui/WaitCursor.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace kv {

namespace {

const QString FileFilter = QStringLiteral("报表文件 (*.kvrep)");

} // namespace

TFrmRepInOut::TFrmRepInOut(TCanYinPublic& session, TDM& dm, const QString& rid, const QString& reportName,
                           QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_rid(rid)
{
    setObjectName(QStringLiteral("FrmRepInOut"));
    setWindowTitle(reportName);
    auto* label = named(new QLabel(QStringLiteral("报表文件"), this), "bsSkinStdLabel1");
    m_file = named(new QLineEdit(this), "bsSkinEdit1");
    m_file->setReadOnly(true);
    m_file->setMinimumWidth(320);
    auto* browse = named(new QToolButton(this), "bsSkinButton1");
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &TFrmRepInOut::chooseFile);
    QPushButton* import = namedButton("sptOK", QStringLiteral("导入"), this);
    QPushButton* exportButton = namedButton("bsSkinSpeedButton1", QStringLiteral("导出"), this);
    QPushButton* close = namedButton("sptClose", QStringLiteral("关闭"), this);
    connect(import, &QPushButton::clicked, this, &TFrmRepInOut::importFile);
    connect(exportButton, &QPushButton::clicked, this, &TFrmRepInOut::exportFile);
    connect(close, &QPushButton::clicked, this, &TFrmRepInOut::reject);
    m_gauge = named(new QProgressBar(this), "bsSkinGauge1");
    m_gauge->setValue(0);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_file, 0, 1, 1, 3);
    layout->addWidget(browse, 0, 4);
    layout->addWidget(m_gauge, 1, 0, 1, 5);
    layout->addWidget(import, 2, 2);
    layout->addWidget(exportButton, 2, 3);
    layout->addWidget(close, 2, 4);
    // Only these four widgets go to ensureDefaultCaptions in FormShow; the file field, the browse
    // button and the gauge are left out.
    m_components << label << import << exportButton << close;
}

TFrmRepInOut::~TFrmRepInOut() = default;

void TFrmRepInOut::FormShow()
{
    // The report name given to the constructor is the window title. It is saved here and set again
    // after the base show, so the caption handling there cannot replace it.
    const QString title = windowTitle();
    ensureDefaultCaptions(m_session, *this, m_components);
    TFrmBase::FormShow();
    setWindowTitle(title);
}

QString TFrmRepInOut::fileName() const
{
    return m_file->text();
}

void TFrmRepInOut::setFileName(const QString& path)
{
    m_file->setText(path);
}

QString TFrmRepInOut::reportFolder() const
{
    const QString folder = Home::path(QStringLiteral("Report"));
    // Creates the folder, if missing, on every call, so both file dialogs start in an existing
    // folder.
    QDir().mkpath(folder);
    return folder;
}

void TFrmRepInOut::chooseFile()
{
    const QString chosen = m_session.fileDialogs().openFileName(this, QStringLiteral("打开文件"), reportFolder(), FileFilter);
    // A cancelled dialog returns an empty name, which leaves the previous path in place.
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

void TFrmRepInOut::importFile()
{
    if (fileName().isEmpty())
        chooseFile();
    if (fileName().isEmpty())
        return;
    // The permission is checked after a file is chosen but before it is read, so a refused
    // operator never opens it.
    if (!mayDesignReports(m_session, m_dm.SocketCon())) {
        m_session.ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    ReportPackage package;
    try {
        package = readReportFile(fileName());
    } catch (const ReportFileError&) {
        m_session.ShowMessageCode(QStringLiteral("0015"));
        return;
    }
    // One step for the report itself plus one per filter row and one per grid column row; the
    // callback below adds one per step. For example, 3 filters and 5 columns give a range of 9.
    m_gauge->setRange(0, int(1 + package.filters.rows.size() + package.gridColumns.rows.size()));
    m_gauge->setValue(0);
    ImportResult result = ImportResult::Nothing;
    {
        // Scoped so the wait cursor is gone before any message box below appears.
        WaitCursor wait;
        result = importReport(m_dm.SocketCon(), m_dm.DBDitCon(), package, [this] { m_gauge->setValue(m_gauge->value() + 1); });
    }
    // An import that finds the report already there empties the field, so pressing import again
    // asks for a new file.
    if (result == ImportResult::AlreadyThere)
        m_file->clear();
    const QString code = importMessageCode(result);
    if (!code.isEmpty())
        m_session.ShowMessageCode(code);
}

void TFrmRepInOut::exportFile()
{
    const QString proposed = QDir(reportFolder()).filePath(windowTitle() + QStringLiteral(".kvrep"));
    const QString chosen = m_session.fileDialogs().saveFileName(this, QStringLiteral("保存文件"), proposed, FileFilter);
    if (chosen.isEmpty())
        return;
    // The file is written to the path reportFileName makes of the chosen name, and the field shows
    // that path afterwards.
    const QString path = reportFileName(chosen);
    std::optional<ReportPackage> package = readServerReport(m_dm.SocketCon(), m_dm.DBDitCon(), m_rid);
    if (!package) {
        m_session.ShowMessageCode(QStringLiteral("0022"));
        return;
    }
    m_gauge->setRange(0, 1);
    try {
        // An exception unwinds the wait cursor before the handler shows its message.
        WaitCursor wait;
        writeReportFile(path, *package);
    } catch (const ReportFileError&) {
        m_session.ShowMessageCode(QStringLiteral("0021"));
        return;
    }
    m_gauge->setValue(1);
    m_file->setText(path);
    m_session.ShowMessageCode(QStringLiteral("0023"));
}

} // namespace kv
