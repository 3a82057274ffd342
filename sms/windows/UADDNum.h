#pragma once
// "联系人列表": the send list and the do-not-send list, the member import from the main database,
// and moving a contact to the do-not-send list.
#include "dataset/ClientDataset.h"

#include <QDialog>

class QGroupBox;
class QProgressBar;
class QTabWidget;
class QTableWidget;

namespace kv {
class DataGrid;
}

namespace kv::sms {

struct SourceContact;
class TFrMian;

class TFrmADDNum : public QDialog {
    Q_OBJECT
public:
    explicit TFrmADDNum(TFrMian& main, QWidget* parent = nullptr);

    ClientDataset& sendList() { return m_sendList; }
    ClientDataset& doNotSendList() { return m_doNotSend; }
    // 0 the send list, 1 the do-not-send list.
    void showPage(int page);

    // The commands; each works on the page shown.
    void importMembers();
    void deleteCurrent();
    void deleteAll();
    void moveToDoNotSend();

private:
    DataGrid* contactGrid(ClientDataset& rows, const QString& name);
    ClientDataset& shownList();
    QString shownTable() const;
    void reopen();
    QString importStatement(const QString& sql);
    void showSourceRows(const QList<SourceContact>& rows);
    void report(const QString& text);

    TFrMian& m_main;
    ClientDataset m_sendList;
    ClientDataset m_doNotSend;
    QTabWidget* m_pages = nullptr;
    QGroupBox* m_importArea = nullptr;
    QProgressBar* m_gauge = nullptr;
    QTableWidget* m_sourceRows = nullptr;
};

} // namespace kv::sms
