#pragma once
// "发送记录": the send log by days, exported to an Excel workbook.
#include "dataset/ClientDataset.h"
#include "ui/Interaction.h"

#include <QDate>
#include <QDialog>

class QDateEdit;

namespace kv {
class DataGrid;
}

namespace kv::sms {

class TFrmSendLog : public QDialog {
    Q_OBJECT
public:
    // Both dates start at today; every row is shown at first.
    TFrmSendLog(remote::Connection& local, Interaction interaction, const QDate& today, QWidget* parent = nullptr);

    ClientDataset& rows() { return m_rows; }
    DataGrid* grid() const { return m_grid; }
    void setPeriod(const QDate& from, const QDate& to);

    void refresh();
    void exportToExcel();

private:
    void open(const QString& sql, const QVariantList& params = {});

    Interaction m_interaction;
    ClientDataset m_rows;
    DataGrid* m_grid = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
};

} // namespace kv::sms
