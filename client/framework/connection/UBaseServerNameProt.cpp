/*
 * Builds the connection settings form, loads it from the net settings store each time it is shown,
 * and writes it back when OK passes the checks. The three mode buttons drive chooseMode, which
 * ticks one button and then refills and enables the server, password and company fields for that
 * mode, so switching modes replaces whatever was typed there. confirm runs missingField and then
 * store, and only a complete write sets Result and closes the dialog. The loss note sits above the
 * form and stays hidden until showLossNote.
 */
#include "framework/connection/UBaseServerNameProt.h"

#include "framework/grids/EditorBounds.h"
#include "framework/session/DesktopCommands.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString HelpFileName = QStringLiteral("hlp.chm");

// Builds the prompt from the label's current text, so the prompt follows the label's wording: the
// port label gives "请输入端口".
QString pleaseEnter(const QLabel* label)
{
    return QStringLiteral("请输入") + label->text();
}

} // namespace

TFrmBaseServerNameProt::TFrmBaseServerNameProt(QWidget* parent)
    : TFrmBase(parent)
{
    setObjectName(QStringLiteral("FrmBaseServerNameProt"));
    setWindowTitle(QStringLiteral("服务器信息填写"));

    // The object names given here do not follow the member names: m_password is named "SName" and
    // m_server is named "sIP".
    m_client = named(new QLineEdit(this), "Edit1");
    boundText(*m_client, 3, QStringLiteral("客户端编号"));
    m_port = named(new QLineEdit(this), "SPort");
    // Limits typed ports to 1..65535. The validator is parented to the field, so it is freed
    // together with the field.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_accessKey = named(new QLineEdit(this), "SKey");
    m_accessKey->setEchoMode(QLineEdit::Password);
    m_accessKey->setToolTip(QStringLiteral("服务器的访问密钥：建立帐套时生成，可在服务器的设置文件中查到（AccessKey）"));
    m_server = named(new QLineEdit(this), "sIP");
    m_password = named(new QLineEdit(this), "SName");
    m_password->setEchoMode(QLineEdit::Password);
    m_company = named(new QLineEdit(this), "SCompany");

    auto* clientLabel = named(new QLabel(QStringLiteral("客户端编号"), this), "Label1");
    m_portLabel = named(new QLabel(QStringLiteral("端口"), this), "Label2");
    auto* accessKeyLabel = named(new QLabel(QStringLiteral("访问密钥"), this), "LabelKey");
    m_serverLabel = named(new QLabel(QStringLiteral("服务器地址"), this), "Label3");
    m_passwordLabel = named(new QLabel(QStringLiteral("账户密码"), this), "Label4");
    m_companyLabel = named(new QLabel(QStringLiteral("公司名称"), this), "Label5");

    // The group box parents all three radio buttons, so Qt keeps them mutually exclusive.
    // chooseMode still sets each one explicitly.
    auto* modes = named(new QGroupBox(QStringLiteral("连接方式"), this), "GroupBox1");
    m_modeOne = named(new QRadioButton(QStringLiteral("单机模式"), modes), "RadioButton1");
    m_modeTwo = named(new QRadioButton(QStringLiteral("局域网模式"), modes), "RadioButton2");
    m_modeThree = named(new QRadioButton(QStringLiteral("互联网模式"), modes), "RadioButton3");
    auto* modeLayout = new QHBoxLayout(modes);
    modeLayout->addWidget(m_modeOne);
    modeLayout->addWidget(m_modeTwo);
    modeLayout->addWidget(m_modeThree);

    // The accept action is routed through confirm, so the dialog stays open while a field is
    // missing or the store fails.
    DialogButtons buttons(*this, [this] { confirm(); });
    QPushButton* help = namedButton("btnHelp", QStringLiteral("使用帮助"), this);
    buttons.addLeft(help);

    auto* fields = new QFormLayout;
    fields->addRow(clientLabel, m_client);
    fields->addRow(m_portLabel, m_port);
    fields->addRow(accessKeyLabel, m_accessKey);
    fields->addRow(modes);
    fields->addRow(m_serverLabel, m_server);
    fields->addRow(m_passwordLabel, m_password);
    fields->addRow(m_companyLabel, m_company);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row());

    // The note is inserted at index 0 of the vertical layout, which places it above the fields.
    m_lossNote = named(new QLabel(QStringLiteral("与服务器的连接已断开：检查下面的设置后按“确定”重新连接。"), this), "lblLossNote");
    m_lossNote->setWordWrap(true);
    m_lossNote->hide();
    layout->insertWidget(0, m_lossNote);

    // These connect to clicked, not toggled, so the setChecked calls inside chooseMode do not
    // start chooseMode again.
    connect(m_modeOne, &QRadioButton::clicked, this, [this] { chooseMode(net::Mode::One); });
    connect(m_modeTwo, &QRadioButton::clicked, this, [this] { chooseMode(net::Mode::Two); });
    connect(m_modeThree, &QRadioButton::clicked, this, [this] { chooseMode(net::Mode::Three); });
    connect(help, &QPushButton::clicked, this, [] { openHelpFile(golPub(), HelpFileName); });
}

void TFrmBaseServerNameProt::showLossNote()
{
    m_lossNote->show();
}

void TFrmBaseServerNameProt::FormShow()
{
    // The base handler runs first, then the fields are reloaded. Each showing therefore drops
    // unsaved edits and reflects the current store.
    TFrmBase::FormShow();
    fillFromSettings();
}

void TFrmBaseServerNameProt::fillFromSettings()
{
    // The port falls back to DefaultPort only when the stored text is empty. The client number and
    // access key are shown exactly as stored, which is empty if they were never written.
    m_client->setText(net::read(QString::fromLatin1(net::ClientNumber)));
    const QString port = net::read(QString::fromLatin1(net::Port));
    m_port->setText(port.isEmpty() ? QString::fromLatin1(net::DefaultPort) : port);
    m_accessKey->setText(net::read(QString::fromLatin1(net::AccessKey)));
    // A workstation that was never set up starts on this machine.
    chooseMode(net::modeFromText(net::read(QString::fromLatin1(net::NetType))).value_or(net::Mode::One));
}

net::Mode TFrmBaseServerNameProt::mode() const
{
    // Three is tested before Two, and One is the fallback, so mode() returns One even when no
    // button is ticked.
    if (m_modeThree->isChecked())
        return net::Mode::Three;
    if (m_modeTwo->isChecked())
        return net::Mode::Two;
    return net::Mode::One;
}

void TFrmBaseServerNameProt::chooseMode(net::Mode mode)
{
    // All three buttons are set so that a call from code leaves exactly one ticked, with no click
    // involved.
    m_modeOne->setChecked(mode == net::Mode::One);
    m_modeTwo->setChecked(mode == net::Mode::Two);
    m_modeThree->setChecked(mode == net::Mode::Three);
    // Mode One puts in the fixed local address and clears password and company. Every other mode
    // reloads its own stored values through valueNames, so each mode keeps a separate server,
    // password and company.
    if (mode == net::Mode::One) {
        m_server->setText(QString::fromLatin1(net::LocalAddress));
        m_password->clear();
        m_company->clear();
    } else {
        const net::ModeValueNames names = net::valueNames(mode);
        m_server->setText(net::read(names.server));
        m_password->setText(net::read(names.password));
        m_company->setText(net::read(names.company));
    }
    // The server field is editable in Two and Three; password and company are editable only in
    // Three. This matches what missingField requires for each mode.
    m_server->setEnabled(mode != net::Mode::One);
    m_password->setEnabled(mode == net::Mode::Three);
    m_company->setEnabled(mode == net::Mode::Three);
}

QString TFrmBaseServerNameProt::missingField() const
{
    // The order of these checks decides which prompt the user sees first: client, port, server,
    // then password and company in Three only.
    if (m_client->text().isEmpty())
        return QStringLiteral("请输入客户端编号");
    if (m_port->text().isEmpty())
        return pleaseEnter(m_portLabel);
    if (m_server->text().isEmpty())
        return pleaseEnter(m_serverLabel);
    if (mode() == net::Mode::Three) {
        if (m_password->text().isEmpty())
            return pleaseEnter(m_passwordLabel);
        if (m_company->text().isEmpty())
            return pleaseEnter(m_companyLabel);
    }
    return {};
}

void TFrmBaseServerNameProt::confirm()
{
    const QString missing = missingField();
    if (!missing.isEmpty()) {
        golPub().prompter().inform(windowTitle(), missing);
        return;
    }
    // store stops at the first write that fails, so values written before it stay in the store. A
    // coded message is shown and the dialog stays open.
    if (!store()) {
        golPub().ShowMessageCode(QStringLiteral("9224"));
        return;
    }
    // Set before accept, so a caller reading Result after the dialog closes sees true.
    m_result = true;
    accept();
}

bool TFrmBaseServerNameProt::store()
{
    // Values are written under the chosen mode's names only, so the other modes' stored server,
    // password and company are left as they were. valueNames is consulted for mode One as well.
    const net::Mode chosen = mode();
    const net::ModeValueNames names = net::valueNames(chosen);
    const QList<std::pair<QString, QString>> values{
        {QString::fromLatin1(net::ClientNumber), m_client->text()},
        {QString::fromLatin1(net::Port), m_port->text()},
        {QString::fromLatin1(net::AccessKey), m_accessKey->text().trimmed()},
        {QString::fromLatin1(net::NetType), net::modeText(chosen)},
        {names.server, m_server->text()},
        {names.password, m_password->text()},
        {names.company, m_company->text()},
    };
    // The loop stops at the first write that net::write reports as failed.
    for (const auto& [name, value] : values) {
        if (!net::write(name, value))
            return false;
    }
    return true;
}

} // namespace kv
