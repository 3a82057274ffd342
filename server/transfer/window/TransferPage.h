#pragma once
// The console's page "【 连锁服务器 】": the head-office account with its login and the transfer
// settings, the log with its gauge, and the operation buttons; a thin window over
// TransferController. installTransfer() puts it into the console with the port label and the
// three buttons of the bottom row a double click on the clock shows.
#include "transfer/core/TransferController.h"

#include "ui/Interaction.h"

#include <QWidget>

#include <map>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace kv::server {
class TFrmMisServer;
}

namespace kv::server::transfer {

class TFrmProcess;

class TransferPage : public QWidget {
    Q_OBJECT
public:
    TransferPage(TransferController& transfer, Interaction interaction, QWidget* parent = nullptr);

    QPushButton* button(TransferButton which) const { return m_buttons.at(which); }
    QPushButton* loginButton() const { return m_login; }
    QGroupBox* accountBox() const { return m_accountBox; }
    QPlainTextEdit* logView() const { return m_log; }
    QProgressBar* gauge() const { return m_gauge; }
    QTabWidget* innerPages() const { return m_inner; }

    void login();
    void openSettings();
    void showLogPage();

private:
    QGroupBox* buildAccountBox();
    QWidget* buildLogPage();
    QWidget* buildOperationPage();
    void connectController();
    void fillAccount();
    HeadOfficeAccount accountFields() const;
    // The windows the operation buttons open once connected, run modally through the console's
    // interaction: "传输时间" and "查询各店库存" with TransferBusy held, "下载图片(手工)" with
    // TransferPaused held.
    void openWindow(TransferButton which);

    TransferController& m_transfer;
    Interaction m_interaction;
    QGroupBox* m_accountBox = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_login = nullptr;
    QTabWidget* m_inner = nullptr;
    QWidget* m_logPage = nullptr;
    QWidget* m_operationPage = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QProgressBar* m_gauge = nullptr;
    std::map<TransferButton, QPushButton*> m_buttons;
    TFrmProcess* m_progress = nullptr;
};

// Adds the page to the console (hidden while the transfer is off), the port label and the three
// hidden buttons of the bottom row ("下载设置", "暂停", "下载").
TransferPage* installTransfer(TFrmMisServer& console, TransferController& transfer);

} // namespace kv::server::transfer
