/*
 * Builds the transfer page's widgets and keeps them in step with a TransferController. User edits
 * and clicks go to the controller: the account fields, the login and the button presses. The
 * controller's signals drive the log view, the gauge, the group box title, the choice of inner
 * page, the progress window and the modal windows the buttons open. The constructor builds every
 * widget before connectController() and fillAccount() run, since both touch them.
 * installTransfer() then adds the page to the console, with the bottom row's port label and the
 * buttons a clock double click shows and hides.
 */
#include "transfer/window/TransferPage.h"

#include "transfer/window/UFDStore.h"
#include "transfer/window/UProcess.h"
#include "transfer/window/USet.h"
#include "transfer/window/USetTime.h"
#include "transfer/window/Uimg.h"
#include "transfer/window/Uupdownset.h"

#include "transfer/core/TransferTexts.h"

#include "core/ServerTexts.h"
#include "window/UFrmMisServer.h"

#include "remote/Protocol.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::server::transfer {

namespace {

// Operation buttons are laid out row by row, this many per row.
constexpr int ButtonColumns = 3;
// The gauge at rest.
constexpr int GaugeRange = 100;

// Creates an edit owned by the parent and named so it can be found by object name.
QLineEdit* lineEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Names each operation button from its enumerator's value plus one, so a value of 0 gives
// "btnTransfer1".
QString buttonObjectName(TransferButton which)
{
    return QStringLiteral("btnTransfer%1").arg(int(which) + 1);
}

} // namespace

TransferPage::TransferPage(TransferController& transfer, Interaction interaction, QWidget* parent)
    : QWidget(parent), m_transfer(transfer), m_interaction(std::move(interaction))
{
    setObjectName(QStringLiteral("TabSheetTransfer"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildAccountBox());
    m_inner = new QTabWidget(this);
    m_inner->setObjectName(QStringLiteral("PageControl2"));
    m_logPage = buildLogPage();
    m_operationPage = buildOperationPage();
    m_inner->addTab(m_logPage, texts::LogPageTitle);
    m_inner->addTab(m_operationPage, texts::OperationPageTitle);
    layout->addWidget(m_inner, 1);
    // Parented to the top-level window at this point rather than to the page, so showOverOwner()
    // centres it over that window; when installTransfer() passes the console as parent, that is
    // the console.
    m_progress = new TFrmProcess(window());
    // Wiring comes before fillAccount(). fillAccount() uses setText, which does not emit
    // textEdited, so loading the fields never writes them back to the controller.
    connectController();
    fillAccount();
}

QGroupBox* TransferPage::buildAccountBox()
{
    m_accountBox = new QGroupBox(texts::AccountBoxTitle, this);
    m_accountBox->setObjectName(QStringLiteral("GroupBoxAccount"));
    auto* layout = new QGridLayout(m_accountBox);
    m_company = lineEdit("edtServerCompany", m_accountBox);
    m_account = lineEdit("edtServerAccount", m_accountBox);
    m_password = lineEdit("edtServerPWD", m_accountBox);
    m_password->setEchoMode(QLineEdit::Password);
    m_port = lineEdit("edtServerPort", m_accountBox);
    m_port->setMaximumWidth(80);
    const std::pair<QString, QLineEdit*> fields[] = {{QStringLiteral("公司"), m_company},
                                                     {QStringLiteral("账号"), m_account},
                                                     {QStringLiteral("密码"), m_password},
                                                     {QStringLiteral("端口"), m_port}};
    // All controls share grid row 0: the four label/edit pairs take columns 0 to 7, the login
    // button column 8 and the settings button column 9.
    int column = 0;
    for (const auto& [label, edit] : fields) {
        layout->addWidget(new QLabel(label, m_accountBox), 0, column++);
        layout->addWidget(edit, 0, column++);
        // Any keystroke in any of the four fields sends the whole set of fields to the controller,
        // not just the one edited.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_transfer.setAccount(accountFields()); });
    }
    m_login = new QPushButton(QStringLiteral("登陆"), m_accountBox);
    m_login->setObjectName(QStringLiteral("sbtServer"));
    connect(m_login, &QPushButton::clicked, this, &TransferPage::login);
    auto* settings = new QPushButton(QStringLiteral("传输设置"), m_accountBox);
    settings->setObjectName(QStringLiteral("sbtSet"));
    connect(settings, &QPushButton::clicked, this, &TransferPage::openSettings);
    layout->addWidget(m_login, 0, column++);
    layout->addWidget(settings, 0, column++);
    return m_accountBox;
}

QWidget* TransferPage::buildLogPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    m_log = new QPlainTextEdit(page);
    m_log->setObjectName(QStringLiteral("Memo1"));
    m_log->setReadOnly(true);
    m_log->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: yellow; }"));
    m_log->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* clear = new QAction(texts::ClearLog, m_log);
    clear->setObjectName(QStringLiteral("N1"));
    // The action clears the controller's log, not the view; the view empties through the cleared
    // signal connected in connectController().
    connect(clear, &QAction::triggered, &m_transfer.log(), &TransferLog::clear);
    m_log->addAction(clear);
    m_gauge = new QProgressBar(page);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setOrientation(Qt::Vertical);
    m_gauge->setRange(0, GaugeRange);
    m_gauge->setValue(0);
    m_gauge->setTextVisible(false);
    layout->addWidget(m_log, 1);
    layout->addWidget(m_gauge);
    return page;
}

QWidget* TransferPage::buildOperationPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    int position = 0;
    for (const TransferButton which : TransferButtons) {
        auto* button = new QPushButton(buttonCaption(which), page);
        button->setObjectName(buttonObjectName(which));
        button->setMinimumHeight(40);
        connect(button, &QPushButton::clicked, this, [this, which] { m_transfer.press(which); });
        // Fills the grid row by row: with three per row, position 4 lands at row 1, column 1.
        grid->addWidget(button, position / ButtonColumns, position % ButtonColumns);
        m_buttons.emplace(which, button);
        ++position;
    }
    // An empty stretching row below the last button row keeps the buttons at the top of the page.
    grid->setRowStretch(grid->rowCount(), 1);
    return page;
}

void TransferPage::connectController()
{
    TransferLog& log = m_transfer.log();
    // Lines logged before the page existed are replayed first; later ones arrive through appended.
    for (const QString& line : log.lines())
        m_log->appendPlainText(line);
    connect(&log, &TransferLog::appended, m_log, &QPlainTextEdit::appendPlainText);
    connect(&log, &TransferLog::cleared, m_log, &QPlainTextEdit::clear);
    connect(&m_transfer, &TransferController::captionChanged, m_accountBox, &QGroupBox::setTitle);
    connect(&m_transfer, &TransferController::gaugeChanged, this, [this](int position, int maximum) {
        // A maximum of zero or less puts the gauge back at rest, range 0 to 100 with value 0.
        // Otherwise the controller's maximum is used as is, so position 50 of maximum 250 fills a
        // fifth of the bar.
        m_gauge->setRange(0, maximum > 0 ? maximum : GaugeRange);
        m_gauge->setValue(maximum > 0 ? position : 0);
    });
    connect(&m_transfer, &TransferController::progressWindowChanged, this, [this](bool shown) {
        if (shown)
            m_progress->showOverOwner();
        else
            m_progress->hide();
    });
    // A run shows the log while it works and returns to the operation buttons when it ends.
    connect(&m_transfer, &TransferController::runStarted, this, &TransferPage::showLogPage);
    connect(&m_transfer, &TransferController::runFinished, this, [this] { m_inner->setCurrentWidget(m_operationPage); });
    connect(&m_transfer, &TransferController::windowRequested, this, &TransferPage::openWindow);
    connect(&m_transfer, &TransferController::loginFinished, this, [this] { m_login->setEnabled(true); });
    connect(&m_transfer, &TransferController::accountLoaded, this, &TransferPage::fillAccount);
}

void TransferPage::fillAccount()
{
    const HeadOfficeAccount& account = m_transfer.account();
    m_company->setText(account.account.company);
    m_account->setText(account.account.account);
    m_password->setText(account.account.password);
    m_port->setText(account.port);
}

HeadOfficeAccount TransferPage::accountFields() const
{
    // The inner account takes account, password and company in that order, followed by the port
    // text.
    return {{m_account->text(), m_password->text(), m_company->text()}, m_port->text()};
}

void TransferPage::showLogPage()
{
    m_inner->setCurrentWidget(m_logPage);
}

void TransferPage::login()
{
    // Enabled again when the controller says the login is over, whichever way it went.
    m_login->setEnabled(false);
    m_transfer.login(accountFields());
}

void TransferPage::openSettings()
{
    // The hold is a local, so it lives until the function returns and spans the whole modal run of
    // the settings window.
    const TransferFlags::Hold paused = m_transfer.flags()->holdPaused();
    TFrmSet settings(m_transfer, *m_interaction.prompter, window());
    m_interaction.modalRunner->run(settings);
}

void TransferPage::openWindow(TransferButton which)
{
    // The two named buttons get their own windows; every other button that reaches here opens the
    // branch stock window.
    if (which == TransferButton::TransferTimes) {
        const TransferFlags::Hold busy = m_transfer.flags()->holdBusy();
        TFrmSetTime times(m_transfer.settingsDatabase(), *m_interaction.prompter, window());
        m_interaction.modalRunner->run(times);
        return;
    }
    if (which == TransferButton::DownloadPictures) {
        const TransferFlags::Hold paused = m_transfer.flags()->holdPaused();
        TFrmimg pictures(m_transfer, window());
        m_interaction.modalRunner->run(pictures);
        return;
    }
    const TransferFlags::Hold busy = m_transfer.flags()->holdBusy();
    TFrmFDStore stock(m_transfer, m_interaction, window());
    m_interaction.modalRunner->run(stock);
}

// ---- the console ----

namespace {

// "暂停" of the bottom row: the selected listener closed or opened again, the menu's caption left
// as it is.
void toggleListener(ServerController& server, Prompter& prompter)
{
    // A negative index means no listener is selected, and nothing happens.
    const int selected = server.selectedListener();
    if (selected < 0)
        return;
    if (server.isListenerOpen(selected)) {
        server.closeListener(selected);
        return;
    }
    QString error;
    // When the open fails, the error text filled in by openListener is shown in an error box.
    if (!server.openListener(selected, &error))
        prompter.error(texts::ApplicationTitle, error);
}

void openContentEditor(TransferController& transfer, const Interaction& interaction, QWidget* parent)
{
    // The try covers both building the editor and its modal run, so a remote failure in either
    // ends up in an error box.
    try {
        TFrmupdownset editor(transfer.settingsDatabase(), transfer.branchDatabase(), *interaction.prompter, parent);
        interaction.modalRunner->run(editor);
    } catch (const remote::RemoteError& error) {
        interaction.prompter->error(texts::ApplicationTitle, error.message());
    }
}

QPushButton* hiddenButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Created hidden; they show only through the clock panel's double click below.
    button->hide();
    return button;
}

} // namespace

TransferPage* installTransfer(TFrmMisServer& console, TransferController& transfer)
{
    const Interaction& interaction = console.interaction();
    auto* page = new TransferPage(transfer, interaction, &console);
    QTabWidget* pages = console.pages();
    const int index = pages->addTab(page, texts::TransferPageTitle);
    // Visibility follows whether the transfer is enabled at install time.
    pages->setTabVisible(index, transfer.isEnabled());
    // Each time the user switches to the transfer tab, its log page is brought forward; the tab's
    // index is captured when it is added.
    QObject::connect(pages, &QTabWidget::currentChanged, page, [page, index](int current) {
        if (current == index)
            page->showLogPage();
    });

    auto* port = new QLabel(&console);
    port->setObjectName(QStringLiteral("LblPort"));
    console.addToBottomRow(port);
    QObject::connect(&transfer, &TransferController::portLoaded, port,
                     [port](quint16 number) { port->setText(texts::PortLabel.arg(number)); });

    QPushButton* hidden[] = {hiddenButton(QStringLiteral("下载设置"), "bsSkinButton3", &console),
                             hiddenButton(QStringLiteral("暂停"), "bsSkinButton4", &console),
                             hiddenButton(QStringLiteral("下载"), "bsSkinButton5", &console)};
    for (QPushButton* button : hidden)
        console.addToBottomRow(button);
    // The console's interaction is read at click time, not captured at install.
    QObject::connect(hidden[0], &QPushButton::clicked, &console,
                     [&transfer, &console] { openContentEditor(transfer, console.interaction(), &console); });
    QObject::connect(hidden[1], &QPushButton::clicked, &console,
                     [&transfer, &console] { toggleListener(transfer.server(), *console.interaction().prompter); });
    // The array of button pointers is copied into the lambda; all three start hidden and flip
    // together, so each double click shows or hides them as a set.
    QObject::connect(&console, &TFrmMisServer::clockPanelDoubleClicked, &console, [hidden] {
        for (QPushButton* button : hidden)
            button->setHidden(!button->isHidden());
    });
    return page;
}

} // namespace kv::server::transfer
