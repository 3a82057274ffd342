#pragma once
// The member reminders (command 3006, and at KVDesk's start when the workstation asks for it): a
// small window on top of the others at the bottom right of the screen with three pages: coming
// birthdays, time-limited cards about to end, and stored-value cards with a low balance.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace kv {

class DataGrid;
class TCanYinPublic;
class TDM;

namespace members {

class KeptGridSettings;

class TFrmBaseVIPAlter : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseVIPAlter(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseVIPAlter() override;

    ClientDataset CDBirth;
    ClientDataset CDOutDate;
    ClientDataset CDOutMoney;

    QTabWidget* pages() const { return m_pages; }
    DataGrid& grid(int page) const { return *m_grids.at(page); }
    QSpinBox* daysBox() const { return seDays; }
    QLineEdit* balanceBox() const { return edtMoney; }
    QCheckBox* solarBox() const { return chkNL; }
    QCheckBox* atStartBox() const { return chkVIPAlter; }

    // The three lists again, by the days and balance typed.
    void loadLists();
    // The active page's grid.
    void print();
    void exportExcel();
    void editColumns();
    // A list of exactly one member opens that member, view only.
    void openMember(int page);

protected:
    void FormShow() override;
    void done(int result) override;

private:
    DataGrid* addPage(const char* pageName, const QString& caption, const char* gridName, ClientDataset& rows);
    QString gridKey(int page) const;
    void placeAtBottomRight();
    void readPreferences();

    TCanYinPublic& m_session;
    QTabWidget* m_pages = nullptr;
    QList<DataGrid*> m_grids;
    QList<ClientDataset*> m_lists;
    QSpinBox* seDays = nullptr;
    QLineEdit* edtMoney = nullptr;
    QCheckBox* chkNL = nullptr;
    QCheckBox* chkVIPAlter = nullptr;
    bool m_reading = false;
    std::vector<std::unique_ptr<KeptGridSettings>> m_gridSettings;
};

} // namespace members
} // namespace kv
