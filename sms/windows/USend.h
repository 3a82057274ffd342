#pragma once
// "短信发送": the send list (MClient, every change written at once), the message text with its
// length and a preview for the current contact, and the send loop with its gauge and the list
// of results.
#include "dataset/ClientDataset.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace kv {
class DataGrid;
}

namespace kv::sms {

class SendQueue;
class TFrMian;

class TFrmSend : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSend(TFrMian& main);
    ~TFrmSend() override;

    ClientDataset& contacts() { return m_contacts; }
    QPlainTextEdit* messageEditor() const { return m_message; }
    QString messageText() const;
    // The text the current contact would receive; empty when the list is empty.
    QString composedForCurrent() const;
    SendQueue& queue() { return *m_queue; }

    // The commands.
    void sendMessages();
    void importContacts();
    void deleteContact();
    void clearList();
    void selectAll(bool selected);
    void insertPhrase();
    void clearMessage();
    void previewMessage();
    void clearResults();
    // A message's result in the result list: "成功", "失败" or "失败：<why>".
    void addResult(const QString& phone, const QString& status);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildMessagePanel();
    QWidget* buildContactPanel();
    QWidget* buildPages();
    void reopenContacts();
    void writeChanges();
    void messageChanged();
    void sendingEnded();
    void sendingInterrupted(const QList<qint64>& reached);
    void showWriteFailure(const std::exception& error);

    TFrMian& m_main;
    ClientDataset m_contacts;
    SendQueue* m_queue = nullptr;
    DataGrid* m_grid = nullptr;
    QGroupBox* m_messagePanel = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QCheckBox* m_salutation = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_send = nullptr;
    QProgressBar* m_gauge = nullptr;
    QTabWidget* m_pages = nullptr;
    QTreeWidget* m_results = nullptr;
    bool m_writing = false;
    bool m_interrupted = false;   // the modem was lost during the run that is ending
};

} // namespace kv::sms
