#pragma once
// "系统设置": the modem's port, baud rate and SMS centre in SMSSet.ini, with a test on the modem
// before they are saved. Opened from "设备设置" and at the start while the modem is not connected.
#include "devices/SmsModem.h"
#include "ui/Interaction.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv::sms {

struct ModemSettings;

class TFrmSet : public QDialog {
    Q_OBJECT
public:
    // modemConnected: the main window's connected flag, asked when the test runs.
    TFrmSet(devices::SmsModem& modem, std::function<bool()> modemConnected, Interaction interaction,
            QWidget* parent = nullptr);

    // "保存" stored the settings.
    bool saved() const { return m_saved; }

    void testSettings();
    void saveSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ModemSettings entered() const;
    void selectText(QComboBox& combo, const QString& text);

    devices::SmsModem& m_modem;
    std::function<bool()> m_modemConnected;
    Interaction m_interaction;
    bool m_saved = false;
    QComboBox* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QLineEdit* m_centre = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kv::sms
