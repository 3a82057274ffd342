/*
 * Contact list dialog with a tab for the send list and one for the do-not-send list, both client
 * datasets on the main window's local connection. Import runs the settings' statements against the
 * main database in turn, shows each result in a temporary table with a progress bar, and adds the
 * rows through ContactImport. Delete and move write straight to the local tables. Each action ends
 * with reopen(), so both grids show the tables as written, and a failure is shown as a message,
 * not thrown on.
 */
#include "sms/windows/UADDNum.h"

#include "framework/grids/DataGrid.h"
#include "sms/MobileData.h"
#include "sms/SmsSettings.h"
#include "sms/SmsTexts.h"
#include "sms/windows/UMian.h"
#include "ui/ChineseDesktop.h"
#include "ui/WaitCursor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv::sms {

TFrmADDNum::TFrmADDNum(TFrMian& main, QWidget* parent) : QDialog(parent), m_main(main)
{
    setObjectName(QStringLiteral("FrmADDNum"));
    setWindowTitle(QStringLiteral("联系人列表"));
    useDialogFrame(*this);
    m_sendList.setConnection(&m_main.local());
    m_doNotSend.setConnection(&m_main.local());

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(contactGrid(m_sendList, QStringLiteral("GridClient")), QStringLiteral("发送联系人列表"));
    m_pages->addTab(contactGrid(m_doNotSend, QStringLiteral("GridNClient")), QStringLiteral("不发送联系人列表"));

    m_importArea = new QGroupBox(QStringLiteral("导入列表"), this);
    m_importArea->setObjectName(QStringLiteral("GroupImport"));
    m_gauge = new QProgressBar(m_importArea);
    // Six columns, in the order showSourceRows fills them: id, name, type, sex, tel, remark.
    m_sourceRows = new QTableWidget(0, 6, m_importArea);
    m_sourceRows->setHorizontalHeaderLabels({QStringLiteral("CID"), QStringLiteral("CName"), QStringLiteral("CType"),
                                             QStringLiteral("CSex"), QStringLiteral("CTel"), QStringLiteral("CRemark")});
    m_sourceRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* importLayout = new QVBoxLayout(m_importArea);
    importLayout->addWidget(m_gauge);
    importLayout->addWidget(m_sourceRows, 1);
    // Hidden until an import runs; importMembers shows it for the import and hides it again at the
    // end.
    m_importArea->hide();

    const auto command = [this](const QString& text, const QString& name, void (TFrmADDNum::*slot)()) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(command(QStringLiteral("从系统中导入"), QStringLiteral("btnImport"), &TFrmADDNum::importMembers));
    buttons->addWidget(command(QStringLiteral("删除"), QStringLiteral("btnDelete"), &TFrmADDNum::deleteCurrent));
    buttons->addWidget(command(QStringLiteral("全部删除"), QStringLiteral("btnDeleteAll"), &TFrmADDNum::deleteAll));
    buttons->addWidget(command(QStringLiteral("添加到不发送列表"), QStringLiteral("btnToNoSend"), &TFrmADDNum::moveToDoNotSend));
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_importArea, 1);
    layout->addLayout(buttons);
    resize(760, 520);
    // Loads both grids once the layout exists; a failure is reported, not thrown.
    reopen();
}

DataGrid* TFrmADDNum::contactGrid(ClientDataset& rows, const QString& name)
{
    auto* grid = new DataGrid(this);
    grid->setObjectName(name);
    grid->setColumns({{QStringLiteral("CID"), QStringLiteral("编号"), 90},
                      {QStringLiteral("CName"), QStringLiteral("客户姓名"), 90},
                      {QStringLiteral("CSex"), QStringLiteral("性别"), 50},
                      {QStringLiteral("CType"), QStringLiteral("客户类型"), 90},
                      {QStringLiteral("CTel"), QStringLiteral("手机号码"), 120},
                      {QStringLiteral("Remark"), QStringLiteral("备注"), 160}});
    grid->setDataset(&rows);
    return grid;
}

void TFrmADDNum::showPage(int page)
{
    m_pages->setCurrentIndex(page);
}

ClientDataset& TFrmADDNum::shownList()
{
    // Tab index 1 is the do-not-send page and any other index counts as the send list; shownTable
    // follows the same rule.
    return m_pages->currentIndex() == 1 ? m_doNotSend : m_sendList;
}

QString TFrmADDNum::shownTable() const
{
    return QString::fromUtf16(m_pages->currentIndex() == 1 ? DoNotSendTable : SendListTable);
}

void TFrmADDNum::reopen()
{
    try {
        m_sendList.open(QStringLiteral("Select * from MClient"));
        m_doNotSend.open(QStringLiteral("Select * from MNClient"));
    } catch (const std::exception& error) {
        report(QString::fromUtf16(texts::LocalWriteFailed) + QString::fromUtf8(error.what()));
    }
}

void TFrmADDNum::report(const QString& text)
{
    m_main.interaction().prompter->error(windowTitle(), text);
}

void TFrmADDNum::importMembers()
{
    m_importArea->show();
    QString failure;
    // Without SMSSet.ini no statement runs and no message is shown; with it, the statements run in
    // file order and the first failure stops the rest.
    if (SmsSettings::exists()) {
        const WaitCursor busy;
        for (const QString& sql : SmsSettings::importStatements()) {
            failure = importStatement(sql);
            if (!failure.isEmpty())
                break;
        }
    }
    // The source table is emptied and hidden whether or not a statement failed, and reopen shows
    // whatever was imported before the failure.
    m_sourceRows->setRowCount(0);
    m_importArea->hide();
    reopen();
    if (!failure.isEmpty())
        report(failure);
}

// Why the statement failed, empty when it did not; what earlier statements imported stays.
QString TFrmADDNum::importStatement(const QString& sql)
{
    MainDatabase* source = m_main.mainDatabase();
    try {
        // A missing main database goes through the same ImportError path as a database's own
        // failure.
        if (!source)
            throw ImportError(QString::fromUtf16(texts::NoMainDatabaseToImport));
        const QList<SourceContact> rows = source->readContacts(sql);
        showSourceRows(rows);
        ContactImport import(m_main.local());
        import.add(rows, [this](int done, int total) {
            m_gauge->setMaximum(total);
            m_gauge->setValue(done);
            // Repaints every 200 rows and at the end: 450 rows repaint at 200, 400 and 450.
            if (done == total || done % 200 == 0)
                m_gauge->repaint();
        });
        return {};
    } catch (const ImportError& error) {
        return QString::fromUtf16(texts::ImportFailed) + error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf16(texts::ImportFailed) + QString::fromUtf8(error.what());
    }
}

void TFrmADDNum::showSourceRows(const QList<SourceContact>& rows)
{
    m_sourceRows->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const SourceContact& contact = rows.at(row);
        const QStringList values{contact.id, contact.name, contact.type, contact.sex, contact.tel, contact.remark};
        for (int column = 0; column < values.size(); ++column)
            m_sourceRows->setItem(row, column, new QTableWidgetItem(values.at(column)));
    }
    // Repaints at once, so the rows are drawn before the import starts writing.
    m_importArea->repaint();
}

void TFrmADDNum::deleteCurrent()
{
    ClientDataset& rows = shownList();
    // An empty list leaves nothing to delete and skips the reopen.
    if (rows.isEmpty())
        return;
    try {
        rows.deleteRecord();
        // A count above zero means rows were not written; they are reported with the dataset's
        // collected errors.
        if (rows.applyUpdates(0) > 0)
            report(QString::fromUtf16(texts::LocalWriteFailed) + rows.lastErrors().join(u'\n'));
    } catch (const std::exception& error) {
        report(QString::fromUtf16(texts::LocalWriteFailed) + QString::fromUtf8(error.what()));
    }
    reopen();
}

void TFrmADDNum::deleteAll()
{
    try {
        // Clears the whole table of the shown page with one statement, not row by row through the
        // grid.
        deleteAllContacts(m_main.local(), shownTable());
    } catch (const std::exception& error) {
        report(QString::fromUtf16(texts::LocalWriteFailed) + QString::fromUtf8(error.what()));
    }
    reopen();
}

void TFrmADDNum::moveToDoNotSend()
{
    if (m_sendList.isEmpty())
        return;
    try {
        // Always moves the send list's current contact, whichever page is shown.
        sms::moveToDoNotSend(m_main.local(), m_sendList.field(QStringLiteral("Aut_ID")).asInteger());
    } catch (const std::exception& error) {
        report(QString::fromUtf16(texts::LocalWriteFailed) + QString::fromUtf8(error.what()));
    }
    // The position is taken before reopen and set again afterwards, so the cursor stays near where
    // the moved contact was.
    const int row = m_sendList.currentRow();
    reopen();
    m_sendList.moveTo(row);
}

} // namespace kv::sms
