#pragma once
// The settled bills of one member over a period (this year when opened), from both bill tables.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"

#include <memory>
#include "framework/grids/PeriodPresets.h"

namespace kv {

class DataGrid;
class DateEdit;
class TCanYinPublic;
class TDM;

namespace members {

class KeptGridSettings;

class TFrmBaseVIPHistory : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseVIPHistory(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseVIPHistory() override;

    // The member's Aut_ID; set before showing.
    qint64 MemberAutID = 0;
    ClientDataset TCD;

    DateEdit& BeginDate() const { return *m_begin; }
    DateEdit& EndDate() const { return *m_end; }
    DataGrid& Grid() const { return *m_grid; }

    // The bills of the dates typed.
    void load();
    void choosePeriod(Period period);
    void print();

protected:
    void FormShow() override;
    void done(int result) override;

private:
    TCanYinPublic& m_session;
    DateEdit* m_begin = nullptr;
    DateEdit* m_end = nullptr;
    DataGrid* m_grid = nullptr;
    std::unique_ptr<KeptGridSettings> m_gridSettings;
};

} // namespace members
} // namespace kv
