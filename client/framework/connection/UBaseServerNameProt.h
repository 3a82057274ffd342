#pragma once
// The connection settings dialog: workstation number, port, the site's access key, and how the
// server is reached (this machine, the local network, or an address looked up at the IP registry).
#include "framework/connection/NetSettings.h"
#include "framework/widgets/UFrmBase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class TFrmBaseServerNameProt : public TFrmBase {
    Q_OBJECT
public:
    explicit TFrmBaseServerNameProt(QWidget* parent = nullptr);

    // True only when OK stored new settings.
    bool Result() const { return m_result; }

    // The mode whose button is ticked.
    net::Mode mode() const;
    // Ticks the mode's button and fills the fields as choosing it does.
    void chooseMode(net::Mode mode);
    // Checks the fields and stores them; shows what is missing and stays open otherwise.
    void confirm();
    // Opened after the connection was lost: one line says that OK connects again.
    void showLossNote();

protected:
    void FormShow() override;

private:
    void fillFromSettings();
    // The first field that must not be empty but is, as the text to show; empty when all are set.
    QString missingField() const;
    // False when the settings store cannot be written.
    bool store();

    bool m_result = false;
    QLabel* m_lossNote = nullptr;
    QLineEdit* m_client = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_accessKey = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_company = nullptr;
    QLabel* m_portLabel = nullptr;
    QLabel* m_serverLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLabel* m_companyLabel = nullptr;
    QRadioButton* m_modeOne = nullptr;
    QRadioButton* m_modeTwo = nullptr;
    QRadioButton* m_modeThree = nullptr;
};

} // namespace kv
