/*
 * Shows the modem's port (COM1 up to devices::LastComPort), its baud rate from six fixed choices,
 * and its SMS centre. Each time the dialog is shown it reloads the stored values through
 * SmsSettings::readModem() and resets saved(). While the modem is active, the fields, the test
 * button and the save button are all disabled. The test initialises the modem with the entered
 * values unless it already counts as connected or the values are incomplete. Saving writes them
 * and closes the dialog only when they are complete and the write succeeds.
 */
#include "sms/windows/USet.h"

#include "devices/DevicePorts.h"
#include "framework/widgets/DialogButtons.h"
#include "sms/SmsSettings.h"
#include "sms/SmsTexts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::sms {

namespace {

// A grey hint shown in the third column beside a field.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #555555"));
    return label;
}

} // namespace

TFrmSet::TFrmSet(devices::SmsModem& modem, std::function<bool()> modemConnected, Interaction interaction,
                 QWidget* parent)
    : QDialog(parent)
    , m_modem(modem)
    , m_modemConnected(std::move(modemConnected))
    , m_interaction(std::move(interaction))
{
    setObjectName(QStringLiteral("FrmSet"));
    setWindowTitle(QStringLiteral("系统设置"));

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("连接设置"));

    m_port = new QComboBox(page);
    m_port->setObjectName(QStringLiteral("cbPort"));
    // Ports are numbered from 1, and the items are the plain text "COMn" that stored settings are
    // matched against.
    for (int port = 1; port <= devices::LastComPort; ++port)
        m_port->addItem(QStringLiteral("COM%1").arg(port));
    m_baud = new QComboBox(page);
    m_baud->setObjectName(QStringLiteral("cbBaud"));
    // Baud rates are kept as text; entered() returns the chosen text and selectText() matches
    // stored text.
    m_baud->addItems({QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("7200"), QStringLiteral("9600"),
                      QStringLiteral("14400"), QStringLiteral("19200")});
    m_centre = new QLineEdit(page);
    m_centre->setObjectName(QStringLiteral("edCentre"));

    auto* fields = new QGridLayout(page);
    fields->addWidget(new QLabel(QStringLiteral("端口设置"), page), 0, 0);
    fields->addWidget(m_port, 0, 1);
    fields->addWidget(note(QStringLiteral("设备管理器可查看端口"), page), 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("波  特  率"), page), 1, 0);
    fields->addWidget(m_baud, 1, 1);
    fields->addWidget(note(QStringLiteral("一般设置为：9600"), page), 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("短信中心"), page), 2, 0);
    fields->addWidget(m_centre, 2, 1);
    fields->addWidget(note(QStringLiteral("可以咨询通讯服务商"), page), 2, 2);
    fields->setColumnStretch(1, 1);
    fields->setRowStretch(3, 1);

    m_test = new QPushButton(QStringLiteral("测试设置"), this);
    m_test->setObjectName(QStringLiteral("btnTest"));
    auto* help = new QPushButton(QStringLiteral("帮助"), this);   // has no action
    help->setObjectName(QStringLiteral("btnHelp"));
    connect(m_test, &QPushButton::clicked, this, &TFrmSet::testSettings);
    // The OK button becomes "保存" and runs saveSettings(), which calls accept() itself only on
    // success. A failed save therefore leaves the dialog open.
    DialogButtons buttons(*this, [this] { saveSettings(); }, {"btnSave", QStringLiteral("保存")});
    m_save = buttons.ok();
    buttons.addLeft(help);
    buttons.addBeforeOk(m_test);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons.row());
    resize(460, 230);
}

void TFrmSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reset on every showing, so saved() describes only the latest one.
    m_saved = false;
    const ModemSettings stored = SmsSettings::readModem();
    selectText(*m_port, stored.port);
    selectText(*m_baud, stored.baudRate);
    m_centre->setText(stored.smsCentre);
    // An active modem locks the settings; they can be changed only while it is not in use.
    const bool editable = !m_modem.isActive();
    for (QWidget* widget : {static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_baud),
                            static_cast<QWidget*>(m_centre), static_cast<QWidget*>(m_test),
                            static_cast<QWidget*>(m_save)})
        widget->setEnabled(editable);
}

void TFrmSet::selectText(QComboBox& combo, const QString& text)
{
    // findText() gives -1 for text that is not an item, and setCurrentIndex(-1) clears the
    // selection. A stored value missing from the list therefore shows as blank.
    combo.setCurrentIndex(combo.findText(text));
}

ModemSettings TFrmSet::entered() const
{
    // Only the centre is trimmed; port and baud come straight from the combo text.
    return {m_port->currentText(), m_baud->currentText(), m_centre->text().trimmed()};
}

void TFrmSet::testSettings()
{
    const ModemSettings settings = entered();
    Prompter& prompter = *m_interaction.prompter;
    // The callback may be empty, so it is checked before the call. The main window's flag is asked
    // first, then completeness, then the modem itself.
    if (m_modemConnected && m_modemConnected()) {
        prompter.inform(windowTitle(), QString::fromUtf16(texts::AlreadyConnected));
        return;
    }
    if (!settings.isComplete()) {
        prompter.warn(windowTitle(), QString::fromUtf16(texts::IncompleteSettings));
        return;
    }
    if (m_modem.isActive()) {
        prompter.inform(windowTitle(), QString::fromUtf16(texts::AlreadyConnected));
        return;
    }
    // Any result other than devices::SmsInitOk counts as a failed test.
    const bool connected = m_modem.init(settings.port, settings.baudRate, settings.smsCentre) == devices::SmsInitOk;
    if (connected)
        prompter.inform(windowTitle(), QString::fromUtf16(texts::TestSucceeded));
    else
        prompter.warn(windowTitle(), QString::fromUtf16(texts::TestFailed));
}

void TFrmSet::saveSettings()
{
    const ModemSettings settings = entered();
    if (!settings.isComplete()) {
        m_interaction.prompter->warn(windowTitle(), QString::fromUtf16(texts::IncompleteSettings));
        return;
    }
    if (!SmsSettings::writeModem(settings)) {
        // The settings file's path is appended so that the user sees where the write failed.
        m_interaction.prompter->error(windowTitle(), QString::fromUtf16(texts::SettingsNotSaved) + SmsSettings::path());
        return;
    }
    // Set before accept(), so saved() is already true when exec() returns.
    m_saved = true;
    accept();
}

} // namespace kv::sms
