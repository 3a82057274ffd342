/*
 * The send window edits the local send list MClient in a grid, composes the message with an
 * optional salutation and hands one message per contact to a SendQueue. Grid edits are written
 * back by writeChanges. Commands that change the table elsewhere first write pending edits, then
 * reopen the dataset. sendMessages builds a Recipient for every row and starts the queue. The
 * queue's progressed, interrupted and finished signals then drive the gauge, deselect the contacts
 * already reached and enable the controls again. m_main's sending flag is set here and cleared
 * when the queue finishes or the window is destroyed.
 */
#include "sms/windows/USend.h"

#include "framework/grids/DataGrid.h"
#include "sms/MessageText.h"
#include "sms/MobileData.h"
#include "sms/SendQueue.h"
#include "sms/SmsTexts.h"
#include "sms/windows/UADDNum.h"
#include "sms/windows/UFastSMS.h"
#include "sms/windows/UMian.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::sms {

namespace {

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

} // namespace

// The queue is a child of this window, so it goes when the window goes; it waits pauseMs from the
// options between contacts.
TFrmSend::TFrmSend(TFrMian& main) : m_main(main), m_queue(new SendQueue(main.modem(), main.options().pauseMs, this))
{
    setObjectName(QStringLiteral("FrmSend"));
    setWindowTitle(QStringLiteral("短信发送"));
    m_contacts.setObjectName(QStringLiteral("CDSClient"));
    // m_main.local() dereferences the main window's local connection, which openSendWindow checks
    // before creating this window.
    m_contacts.setConnection(&m_main.local());

    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("Gauge"));
    m_gauge->hide();
    auto* close = button(QStringLiteral("关闭"), QStringLiteral("btnClose"), this);
    // The close button does nothing while a send runs. Otherwise it closes the MDI sub-window,
    // whose WA_DeleteOnClose then deletes this window.
    connect(close, &QPushButton::clicked, this, [this] {
        if (!m_main.isSending())
            parentWidget() ? parentWidget()->close() : QWidget::close();
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_gauge, 1);
    bottom->addStretch(0);
    bottom->addWidget(close);

    auto* top = new QHBoxLayout;
    top->addWidget(buildContactPanel(), 3);
    top->addWidget(buildMessagePanel(), 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 3);
    layout->addWidget(buildPages(), 2);
    layout->addLayout(bottom);

    connect(m_queue, &SendQueue::progressed, this, [this](int done, int total) {
        m_gauge->setMaximum(total);
        m_gauge->setValue(done);
    });
    connect(m_queue, &SendQueue::interrupted, this, &TFrmSend::sendingInterrupted);
    connect(m_queue, &SendQueue::finished, this, &TFrmSend::sendingEnded);
    // A change in the grid is a change of the table: written once the edit has been made.
    connect(&m_contacts, &ClientDataset::fieldChanged, this,
            [this] { QTimer::singleShot(0, this, &TFrmSend::writeChanges); });
    reopenContacts();
    messageChanged();
}

TFrmSend::~TFrmSend()
{
    // A window destroyed during a send clears the flag, so the main window can close again; the
    // queue, as a child, is deleted with it.
    if (m_main.isSending())
        m_main.setSending(false);
}

QWidget* TFrmSend::buildContactPanel()
{
    auto* panel = new QWidget(this);
    m_grid = new DataGrid(panel);
    m_grid->setObjectName(QStringLiteral("GridClient"));
    m_grid->setColumns({{QStringLiteral("CType"), QStringLiteral("客户类型"), 90},
                        {QStringLiteral("CName"), QStringLiteral("客户姓名"), 90},
                        {QStringLiteral("CSex"), QStringLiteral("性别"), 50},
                        {QStringLiteral("CTel"), QStringLiteral("手机号码"), 120},
                        {QStringLiteral("Remark"), QStringLiteral("备注"), 140},
                        {QStringLiteral("isSel"), QStringLiteral("选中"), 50}});
    // Cells are editable, including isSel, which becomes each recipient's selected flag when
    // sending.
    m_grid->setCellEditing(true);
    m_grid->setDataset(&m_contacts);

    auto* importButton = button(QStringLiteral("导入联系人"), QStringLiteral("btnImport"), panel);
    auto* deleteButton = button(QStringLiteral("删除联系人"), QStringLiteral("btnDelete"), panel);
    auto* clearButton = button(QStringLiteral("清空列表"), QStringLiteral("btnClear"), panel);
    m_selectAll = new QCheckBox(QStringLiteral("全选"), panel);
    m_selectAll->setObjectName(QStringLiteral("cbAll"));
    connect(importButton, &QPushButton::clicked, this, &TFrmSend::importContacts);
    connect(deleteButton, &QPushButton::clicked, this, &TFrmSend::deleteContact);
    connect(clearButton, &QPushButton::clicked, this, &TFrmSend::clearList);
    connect(m_selectAll, &QCheckBox::clicked, this, &TFrmSend::selectAll);

    auto* commands = new QHBoxLayout;
    commands->addWidget(importButton);
    commands->addWidget(deleteButton);
    commands->addWidget(clearButton);
    commands->addWidget(m_selectAll);
    commands->addStretch(1);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(commands);
    layout->addWidget(m_grid, 1);
    return panel;
}

QWidget* TFrmSend::buildMessagePanel()
{
    m_messagePanel = new QGroupBox(this);
    m_messagePanel->setObjectName(QStringLiteral("GroupSMS"));
    m_message = new QPlainTextEdit(m_messagePanel);
    m_message->setObjectName(QStringLiteral("SMS"));
    m_salutation = new QCheckBox(QStringLiteral("短信加入称呼"), m_messagePanel);
    m_salutation->setObjectName(QStringLiteral("cbSalutation"));
    m_send = button(QStringLiteral("短信发送"), QStringLiteral("btnSend"), m_messagePanel);
    auto* insert = button(QStringLiteral("插入祝福语"), QStringLiteral("btnPhrase"), m_messagePanel);
    auto* clear = button(QStringLiteral("清除祝福语"), QStringLiteral("btnClearSMS"), m_messagePanel);
    auto* preview = button(QStringLiteral("预览短信内容"), QStringLiteral("btnPreview"), m_messagePanel);
    connect(m_message, &QPlainTextEdit::textChanged, this, &TFrmSend::messageChanged);
    connect(m_salutation, &QCheckBox::toggled, this, &TFrmSend::messageChanged);
    connect(m_send, &QPushButton::clicked, this, &TFrmSend::sendMessages);
    connect(insert, &QPushButton::clicked, this, &TFrmSend::insertPhrase);
    connect(clear, &QPushButton::clicked, this, &TFrmSend::clearMessage);
    connect(preview, &QPushButton::clicked, this, &TFrmSend::previewMessage);

    auto* commands = new QGridLayout;
    commands->addWidget(insert, 0, 0);
    commands->addWidget(clear, 0, 1);
    commands->addWidget(preview, 1, 0);
    commands->addWidget(m_salutation, 1, 1);
    auto* layout = new QVBoxLayout(m_messagePanel);
    layout->addWidget(m_message, 1);
    layout->addLayout(commands);
    layout->addWidget(m_send);
    return m_messagePanel;
}

QWidget* TFrmSend::buildPages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_preview = new QPlainTextEdit(m_pages);
    m_preview->setObjectName(QStringLiteral("SMSPreview"));
    m_preview->setReadOnly(true);
    m_pages->addTab(m_preview, QStringLiteral("短信内容"));

    auto* logPage = new QWidget(m_pages);
    m_results = new QTreeWidget(logPage);
    m_results->setObjectName(QStringLiteral("ListResult"));
    m_results->setRootIsDecorated(false);
    m_results->setHeaderLabels({QStringLiteral("号码"), QStringLiteral("发送状态")});
    m_results->header()->resizeSection(0, 160);
    auto* clear = button(QStringLiteral("清除日志"), QStringLiteral("btnClearLog"), logPage);
    connect(clear, &QPushButton::clicked, this, &TFrmSend::clearResults);
    auto* layout = new QVBoxLayout(logPage);
    layout->addWidget(m_results, 1);
    layout->addWidget(clear, 0, Qt::AlignLeft);
    m_pages->addTab(logPage, QStringLiteral("发送日志"));
    return m_pages;
}

QString TFrmSend::messageText() const
{
    return m_message->toPlainText();
}

QString TFrmSend::composedForCurrent() const
{
    // With no contacts or no current row the preview is empty, because the salutation needs a
    // contact's name and sex.
    if (m_contacts.isEmpty() || m_contacts.currentRow() < 0)
        return {};
    return composeMessage(m_contacts.field(QStringLiteral("CName")).asString(),
                          m_contacts.field(QStringLiteral("CSex")).asString(), messageText(), m_salutation->isChecked());
}

void TFrmSend::messageChanged()
{
    // The panel title shows the caption that lengthCaption derives from the raw text, before any
    // salutation is added.
    m_messagePanel->setTitle(lengthCaption(messageText()));
    m_preview->setPlainText(composedForCurrent());
}

void TFrmSend::reopenContacts()
{
    try {
        m_contacts.open(QStringLiteral("Select * from MClient"));
    } catch (const std::exception& error) {
        showWriteFailure(error);
    }
}

void TFrmSend::writeChanges()
{
    // m_writing stops nested runs, since post or a reopen can fire fieldChanged again and schedule
    // another write; a closed dataset has nothing to write.
    if (m_writing || !m_contacts.isOpen())
        return;
    m_writing = true;
    try {
        // A record still being edited or inserted is posted first, so applyUpdates includes it.
        if (m_contacts.state() != ClientDataset::State::Browse)
            m_contacts.post();
        // A result above zero is treated as failure: the errors are shown and the table is read
        // again, which drops the unwritten edits.
        if (m_contacts.hasChanges() && m_contacts.applyUpdates(0) > 0) {
            m_main.interaction().prompter->error(windowTitle(), QString::fromUtf16(texts::LocalWriteFailed)
                                                                    + m_contacts.lastErrors().join(u'\n'));
            reopenContacts();
        }
    } catch (const std::exception& error) {
        showWriteFailure(error);
        reopenContacts();
    }
    // Reached after success and after a caught failure alike, so later writes are not blocked.
    m_writing = false;
}

void TFrmSend::showWriteFailure(const std::exception& error)
{
    m_main.interaction().prompter->error(windowTitle(),
                                         QString::fromUtf16(texts::LocalWriteFailed) + QString::fromUtf8(error.what()));
}

void TFrmSend::sendMessages()
{
    const QString text = messageText();
    // An empty message does nothing, without a warning.
    if (text.isEmpty())
        return;
    if (!m_main.modemConnected()) {
        m_main.interaction().prompter->warn(windowTitle(), QString::fromUtf16(texts::CannotSend));
        return;
    }
    // Pending grid edits are written first, so the rows read below match the table; a failed write
    // reads the table again before this point.
    writeChanges();
    QList<Recipient> recipients;
    // Every row becomes a Recipient, selected or not; isSel goes along as a flag, and Aut_ID goes
    // along with each contact.
    for (int row = 0; row < m_contacts.recordCount(); ++row) {
        const RowView contact = m_contacts.row(row);
        recipients << Recipient{contact.field(QStringLiteral("CTel")).asString(),
                                composeMessage(contact.field(QStringLiteral("CName")).asString(),
                                               contact.field(QStringLiteral("CSex")).asString(), text,
                                               m_salutation->isChecked()),
                                contact.field(QStringLiteral("isSel")).asBoolean(),
                                contact.field(QStringLiteral("Aut_ID")).asInteger()};
    }
    // The flag is set before the queue starts, so closing is refused from the first message on.
    m_main.setSending(true);
    m_send->setEnabled(false);
    m_messagePanel->setEnabled(false);
    m_contacts.first();
    m_gauge->show();
    m_queue->start(recipients);
}

void TFrmSend::sendingEnded()
{
    m_gauge->hide();
    m_main.setSending(false);
    m_send->setEnabled(true);
    m_messagePanel->setEnabled(true);
    // Only a send that sendingInterrupted marked shows the warning, and std::exchange clears the
    // mark for the next send.
    if (std::exchange(m_interrupted, false))
        m_main.interaction().prompter->warn(windowTitle(), QString::fromUtf16(texts::SendingStopped));
}

// The contacts the lost modem had taken are no longer selected, so sending again once the modem is
// back reaches the others and nobody twice.
void TFrmSend::sendingInterrupted(const QList<qint64>& reached)
{
    try {
        deselectContacts(m_main.local(), reached);
    } catch (const std::exception& error) {
        showWriteFailure(error);
    }
    // Reopened so the grid shows the cleared selections.
    reopenContacts();
    m_interrupted = true;
}

void TFrmSend::addResult(const QString& phone, const QString& status)
{
    auto* item = new QTreeWidgetItem(m_results, {phone, status});
    m_results->scrollToItem(item);
}

void TFrmSend::importContacts()
{
    // Pending edits are written before the dialog changes the table, and the table is read again
    // afterwards so the grid shows imported rows.
    writeChanges();
    TFrmADDNum dialog(m_main, this);
    m_main.interaction().modalRunner->run(dialog);
    reopenContacts();
}

void TFrmSend::deleteContact()
{
    if (m_contacts.isEmpty())
        return;
    try {
        // The deletion first changes the dataset's rows; writeChanges below applies it even when
        // the delete threw.
        m_contacts.deleteRecord();
    } catch (const std::exception& error) {
        showWriteFailure(error);
    }
    writeChanges();
}

void TFrmSend::clearList()
{
    try {
        // This works on the database directly, not through the dataset, so the grid must be
        // reopened afterwards.
        deleteAllContacts(m_main.local(), QString::fromUtf16(SendListTable));
    } catch (const std::exception& error) {
        showWriteFailure(error);
    }
    reopenContacts();
}

void TFrmSend::selectAll(bool selected)
{
    // Pending edits are written first, because the reopen below would drop them.
    writeChanges();
    try {
        setAllSelected(m_main.local(), selected);
    } catch (const std::exception& error) {
        showWriteFailure(error);
    }
    reopenContacts();
    // The check box is set to the requested state even when the write failed.
    m_selectAll->setChecked(selected);
}

void TFrmSend::insertPhrase()
{
    TFrmFastSMS dialog(m_main.interaction(), this);
    m_main.interaction().modalRunner->run(dialog);
    // A dialog closed without a choice leaves the message as it was; a chosen phrase replaces the
    // whole text.
    if (const std::optional<QString> chosen = dialog.chosenText())
        m_message->setPlainText(*chosen);
}

void TFrmSend::clearMessage()
{
    m_message->clear();
}

void TFrmSend::previewMessage()
{
    // Page 0 is the content preview; it shows the current contact's composed message.
    m_pages->setCurrentIndex(0);
    m_preview->setPlainText(composedForCurrent());
}

void TFrmSend::clearResults()
{
    m_results->clear();
}

void TFrmSend::closeEvent(QCloseEvent* event)
{
    // The close is refused while a send runs; the main window's closeEvent hides to the tray in
    // that case.
    if (m_main.isSending()) {
        event->ignore();
        return;
    }
    // Pending grid edits are written before the window goes.
    writeChanges();
    QWidget::closeEvent(event);
}

} // namespace kv::sms
