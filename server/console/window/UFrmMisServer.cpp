#include "UFrmMisServer.h"

#include "UFrmAbout.h"

#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"

#include "settings/Home.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::server {

namespace {

QSpinBox* spinBox(const char* name, int maximum, int minimum, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    return box;
}

QLineEdit* lineEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QAction* action(const QString& text, const char* name, QObject* parent)
{
    auto* created = new QAction(text, parent);
    created->setObjectName(QString::fromLatin1(name));
    return created;
}

// Only web addresses leave the program: the text comes from a database any user may edit.
bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

TFrmMisServer::TFrmMisServer(ServerController& controller, Interaction interaction, QWidget* parent)
    : QMainWindow(parent), m_controller(controller), m_interaction(std::move(interaction))
{
    setObjectName(QStringLiteral("FrmMisServer"));
    setWindowTitle(m_controller.isHeadOffice() ? texts::HeadOfficeTitle : texts::ApplicationTitle);
    // The caption bar has no buttons: the window is hidden again only through "关闭".
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    buildMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    if (!m_controller.requiresAccessKey()) {
        auto* warning = new QLabel(texts::NoAccessKey, central);
        warning->setObjectName(QStringLiteral("NoAccessKeyWarning"));
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: #b00000;"));
        layout->addWidget(warning);
    }
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->addTab(buildConnectionPage(), QStringLiteral("连接分部"));
    m_propertiesPage = buildPropertiesPage();
    m_pages->addTab(m_propertiesPage, QStringLiteral("属性"));
    m_pages->addTab(buildAccountPage(), QStringLiteral("【 供客户端互联网联网使用的账号 】"));
    layout->addWidget(m_pages);
    layout->addWidget(buildBottomRow());
    setCentralWidget(central);
    buildStatusBar();
    connectController();
    fillPortList();
    fillAccountFields();
    resize(720, 460);
}

// ---- building ----

void TFrmMisServer::buildMenus()
{
    m_systemMenu = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    m_pauseAction = action(m_controller.pauseCommandText(), "mnuPause", this);
    connect(m_pauseAction, &QAction::triggered, this, &TFrmMisServer::togglePause);
    m_systemMenu->addAction(m_pauseAction);
    m_systemMenu->addSeparator();
    QAction* close = action(QStringLiteral("关闭"), "mnuClose", this);
    connect(close, &QAction::triggered, this, &TFrmMisServer::closeConsole);
    m_systemMenu->addAction(close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction* helpFile = action(QStringLiteral("帮助文档"), "mnuHelp", this);
    connect(helpFile, &QAction::triggered, this, &TFrmMisServer::openHelp);
    QAction* website = action(QStringLiteral("官方网站"), "mnuWebsite", this);
    connect(website, &QAction::triggered, this, &TFrmMisServer::openWebsite);
    QAction* about = action(QStringLiteral("关于软件"), "mnuAbout", this);
    connect(about, &QAction::triggered, this, &TFrmMisServer::showAbout);
    help->addActions({helpFile, website});
    help->addSeparator();
    help->addAction(about);
}

QWidget* TFrmMisServer::buildConnectionPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    m_connectionList = new QTableView(page);
    m_connectionList->setObjectName(QStringLiteral("ConnectionList"));
    m_connectionList->setModel(&m_controller.connections());
    m_connectionList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_connectionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_connectionList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_connectionList->verticalHeader()->hide();
    m_connectionList->horizontalHeader()->setStretchLastSection(true);
    m_connectionList->setColumnWidth(ConnectionListModel::AddressColumn, 140);
    m_connectionList->setColumnWidth(ConnectionListModel::HostColumn, 180);
    layout->addWidget(m_connectionList);

    m_showHostAction = action(QStringLiteral("显示主机名称"), "ShowHostItem", this);
    m_showHostAction->setCheckable(true);
    m_showHostAction->setChecked(m_controller.showsHostNames());
    connect(m_showHostAction, &QAction::triggered, this, &TFrmMisServer::toggleHostNames);
    QAction* disconnect = action(QStringLiteral("断开数据连接"), "Disconnect1", this);
    connect(disconnect, &QAction::triggered, this, &TFrmMisServer::disconnectSelected);
    QAction* registeredOnly = action(QStringLiteral("仅注册的机器"), "RegisteredItem", this);
    registeredOnly->setCheckable(true);
    registeredOnly->setChecked(m_controller.isRegisteredOnly());
    registeredOnly->setVisible(false);
    connect(registeredOnly, &QAction::triggered, this, [this](bool on) {
        m_controller.setRegisteredOnly(on);
        m_interaction.prompter->inform(texts::ApplicationTitle, texts::RestartNeeded);
    });
    QAction* allowXml = action(QStringLiteral("接收XML数据包"), "AllowXMLItem", this);
    allowXml->setCheckable(true);
    allowXml->setVisible(false);
    connect(allowXml, &QAction::triggered, this, [this](bool on) { m_controller.setAllowXml(on); });
    m_connectionList->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_connectionList->addActions({m_showHostAction, disconnect, registeredOnly, allowXml});
    return page;
}

QWidget* TFrmMisServer::buildPropertiesPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    m_portList = new QListWidget(page);
    m_portList->setObjectName(QStringLiteral("PortList"));
    m_portList->setMaximumWidth(160);
    connect(m_portList, &QListWidget::currentRowChanged, this, &TFrmMisServer::onPortSelected);
    QAction* add = action(QStringLiteral("增加端口"), "AddPortItem", this);
    connect(add, &QAction::triggered, this, &TFrmMisServer::addPort);
    m_deletePortAction = action(QStringLiteral("删除端口"), "RemovePortItem", this);
    connect(m_deletePortAction, &QAction::triggered, this, &TFrmMisServer::deletePort);
    m_portList->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_portList->addActions({add, m_deletePortAction});
    layout->addWidget(m_portList);

    auto* fields = new QWidget(page);
    auto* form = new QFormLayout(fields);
    m_portNo = spinBox("PortNo", 32767, 1, fields);
    m_threadSize = spinBox("ThreadSize", 1000, 0, fields);
    m_timeout = spinBox("Timeout", 32767, 0, fields);
    m_interceptGuid = lineEdit("InterceptGUID", fields);
    m_interceptGuid->setVisible(false);
    form->addRow(QStringLiteral("侦听端口"), m_portNo);
    form->addRow(QStringLiteral("线程缓存数"), m_threadSize);
    form->addRow(QStringLiteral("闲置超时"), m_timeout);
    m_saveButton = new QPushButton(QStringLiteral("保存"), fields);
    m_saveButton->setObjectName(QStringLiteral("UpdateButton"));
    connect(m_saveButton, &QPushButton::clicked, this, &TFrmMisServer::savePortSettings);
    form->addRow(QString(), m_saveButton);
    layout->addWidget(fields, 1);
    return page;
}

QWidget* TFrmMisServer::buildAccountPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    m_edit1 = lineEdit("Edit1", page);
    m_edit2 = lineEdit("Edit2", page);
    m_edit2->setEchoMode(QLineEdit::Password);
    m_edit3 = lineEdit("Edit3", page);
    form->addRow(QStringLiteral("账号"), m_edit1);
    form->addRow(QStringLiteral("密码"), m_edit2);
    form->addRow(QStringLiteral("公司"), m_edit3);
    for (QLineEdit* edit : {m_edit1, m_edit2, m_edit3})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_controller.setAccount(accountFields()); });

    auto* buttons = new QHBoxLayout;
    auto* loginButton = new QPushButton(QStringLiteral("登陆"), page);
    loginButton->setObjectName(QStringLiteral("sbtRegedit"));
    connect(loginButton, &QPushButton::clicked, this, &TFrmMisServer::login);
    auto* clearButton = new QPushButton(QStringLiteral("清空账号"), page);
    clearButton->setObjectName(QStringLiteral("bsSkinButton12"));
    connect(clearButton, &QPushButton::clicked, this, &TFrmMisServer::clearAccounts);
    buttons->addWidget(loginButton);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    form->addRow(QString(), buttons);
    return page;
}

QWidget* TFrmMisServer::buildBottomRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    m_bottomRow = layout;
    layout->setContentsMargins(0, 0, 0, 0);
    m_startWithSystem = new QCheckBox(QStringLiteral("随系统启动"), row);
    m_startWithSystem->setObjectName(QStringLiteral("cbAutoRun"));
    m_startWithSystem->setChecked(m_controller.startsWithSystem());
    connect(m_startWithSystem, &QCheckBox::clicked, this, &TFrmMisServer::setStartsWithSystem);
    auto* close = new QPushButton(QStringLiteral("关闭"), row);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &TFrmMisServer::closeConsole);
    layout->addWidget(m_startWithSystem);
    layout->addStretch();
    layout->addWidget(close);
    return row;
}

void TFrmMisServer::buildStatusBar()
{
    const int widths[4] = {200, 220, 180, 0};
    for (int panel = 0; panel < 4; ++panel) {
        m_panels[panel] = new QLabel(m_controller.statusText(StatusPanel(panel)), this);
        m_panels[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel + 1));
        m_panels[panel]->setMinimumWidth(widths[panel]);
        statusBar()->addWidget(m_panels[panel], panel == 3 ? 1 : 0);
    }
    m_panels[0]->installEventFilter(this);
}

void TFrmMisServer::addToBottomRow(QWidget* widget)
{
    // After the check box and what was added before, ahead of the stretch and "关闭".
    m_bottomRow->insertWidget(m_bottomRow->count() - 2, widget);
}

bool TFrmMisServer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panels[0] && event->type() == QEvent::MouseButtonDblClick)
        emit clockPanelDoubleClicked();
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMisServer::connectController()
{
    connect(&m_controller, &ServerController::statusChanged, this,
            [this](StatusPanel panel, const QString& text) { m_panels[int(panel)]->setText(text); });
    connect(&m_controller, &ServerController::pauseCommandChanged, m_pauseAction, &QAction::setText);
    connect(&m_controller, &ServerController::listenersChanged, this, &TFrmMisServer::fillPortList);
}

// ---- ports ----

void TFrmMisServer::fillPortList()
{
    const QSignalBlocker blocker(m_portList);
    m_portList->clear();
    for (int index = 0; index < m_controller.listenerCount(); ++index)
        m_portList->addItem(QString::number(m_controller.listenerSettings(index).port));
    m_portList->setCurrentRow(m_controller.selectedListener());
    // The timers and menus expect a selected port: the last one stays.
    m_deletePortAction->setEnabled(m_controller.listenerCount() > 1);
    showSelectedPort();
}

void TFrmMisServer::onPortSelected(int row)
{
    m_controller.selectListener(row);
    showSelectedPort();
}

void TFrmMisServer::showSelectedPort()
{
    const int selected = m_controller.selectedListener();
    const bool hasSelection = selected >= 0;
    for (QWidget* field : std::initializer_list<QWidget*>{m_portNo, m_threadSize, m_timeout, m_interceptGuid, m_saveButton})
        field->setEnabled(hasSelection);
    if (!hasSelection)
        return;
    const ListenerSettings settings = m_controller.listenerSettings(selected);
    m_portNo->setValue(settings.port);
    m_threadSize->setValue(settings.threadCacheSize);
    m_timeout->setValue(settings.timeoutMinutes);
    m_interceptGuid->setText(settings.interceptGuid);
}

// What the page does not show (the address, the TLS files) stays as the listener has it.
ListenerSettings TFrmMisServer::propertyFields() const
{
    const int selected = m_controller.selectedListener();
    ListenerSettings settings = selected >= 0 ? m_controller.listenerSettings(selected) : ListenerSettings{};
    settings.port = quint16(m_portNo->value());
    settings.threadCacheSize = m_threadSize->value();
    settings.timeoutMinutes = m_timeout->value();
    settings.interceptGuid = m_interceptGuid->text();
    return settings;
}

void TFrmMisServer::addPort()
{
    m_controller.addListener(quint16(m_portNo->value() + 1));
    m_pages->setCurrentWidget(m_propertiesPage);
    m_portNo->setFocus();
}

void TFrmMisServer::deletePort()
{
    const int selected = m_controller.selectedListener();
    if (selected >= 0 && m_controller.listenerCount() > 1)
        m_controller.removeListener(selected);
}

void TFrmMisServer::savePortSettings()
{
    const int selected = m_controller.selectedListener();
    if (selected < 0)
        return;
    if (m_controller.hasConnections(selected) && !m_interaction.prompter->askYesNo(texts::ApplicationTitle, texts::KillOnSave))
        return;
    QString error;
    if (!m_controller.reconfigureListener(selected, propertyFields(), &error)) {
        ExceptionLog::record(error);
        m_interaction.prompter->error(texts::ApplicationTitle, error);
    }
}

// ---- connections ----

void TFrmMisServer::toggleHostNames()
{
    m_controller.setShowHostNames(!m_controller.showsHostNames());
    m_showHostAction->setChecked(m_controller.showsHostNames());
}

void TFrmMisServer::disconnectSelected()
{
    QList<int> rows;
    for (const QModelIndex& index : m_connectionList->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() || !m_interaction.prompter->askYesNo(texts::ApplicationTitle, texts::DisconnectQuestion))
        return;
    m_controller.disconnectRows(rows);
}

void TFrmMisServer::togglePause()
{
    QString error;
    if (!m_controller.togglePause(&error)) {
        ExceptionLog::record(error);
        m_interaction.prompter->error(texts::ApplicationTitle, error);
    }
}

// ---- publishing account ----

void TFrmMisServer::fillAccountFields()
{
    const PublishingAccount& account = m_controller.account();
    m_edit1->setText(account.account);
    m_edit2->setText(account.password);
    m_edit3->setText(account.company);
}

PublishingAccount TFrmMisServer::accountFields() const
{
    return {m_edit1->text(), m_edit2->text(), m_edit3->text()};
}

void TFrmMisServer::login()
{
    switch (m_controller.login(accountFields())) {
    case ServerController::LoginResult::Published:
        break;
    case ServerController::LoginResult::Incomplete:
        m_interaction.prompter->inform(texts::ApplicationTitle, texts::AccountIncomplete);
        break;
    case ServerController::LoginResult::SameAsHeadOffice:
        m_interaction.prompter->inform(texts::ApplicationTitle, texts::SameAsHeadOffice);
        break;
    case ServerController::LoginResult::NotStored:
        m_interaction.prompter->error(texts::ApplicationTitle, texts::SettingsNotWritten);
        break;
    }
}

void TFrmMisServer::clearAccounts()
{
    if (!m_controller.clearAccounts())
        m_interaction.prompter->error(texts::ApplicationTitle, texts::SettingsNotWritten);
    fillAccountFields();
}

void TFrmMisServer::setStartsWithSystem(bool on)
{
    if (!m_controller.setStartsWithSystem(on))
        m_interaction.prompter->error(texts::ApplicationTitle, texts::SettingsNotWritten);
    m_startWithSystem->setChecked(m_controller.startsWithSystem());
}

// ---- help ----

void TFrmMisServer::openHelp()
{
    m_interaction.opener->open(QUrl::fromLocalFile(Home::path(QStringLiteral("iphlp.chm"))));
}

void TFrmMisServer::openWebsite()
{
    const QUrl url = QUrl::fromUserInput(m_controller.branding().website.trimmed());
    if (isWebAddress(url))
        m_interaction.opener->open(url);
}

void TFrmMisServer::showAbout()
{
    TFrmAbout about(m_controller.branding(), this);
    about.exec();
}

// ---- showing and closing ----

void TFrmMisServer::showConsole()
{
    show();
    raise();
    activateWindow();
}

void TFrmMisServer::requestExit()
{
    m_exitMark = true;
    closeConsole();
}

bool TFrmMisServer::closeConsole()
{
    const bool exiting = m_exitMark || !m_trayAvailable;
    m_exitMark = false;
    if (exiting && !m_controller.isServiceMode() && m_controller.connectionCount() > 0) {
        if (!m_interaction.prompter->askYesNo(texts::ApplicationTitle, texts::KillOnExit))
            return false;
        m_controller.closeOpenListeners();
    }
    if (!m_controller.saveListeners())
        ExceptionLog::record(texts::SettingsNotWritten);
    hide();
    m_controller.makeDailyCopy();
    if (exiting)
        emit exitRequested();
    return true;
}

void TFrmMisServer::closeEvent(QCloseEvent* event)
{
    // Every close goes through the closing steps; the window itself only hides.
    event->ignore();
    closeConsole();
}

} // namespace kv::server
