#pragma once
// The membership's rules (command 2006): the points thresholds at which the batch calculation
// upgrades a card, and the one row of points rules the session follows.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"

#include <memory>

#include <QSet>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kv {

class DataGrid;
class RadioGroup;
class TCanYinPublic;
class TDM;

namespace members {

class KeptGridSettings;

class TFrmBaseVIPUpgrade : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseVIPUpgrade(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseVIPUpgrade() override;

    ClientDataset CDUpgrade;
    ClientDataset CDRule;

    QTabWidget* pages() const { return m_pages; }
    DataGrid& Grid() const { return *m_grid; }
    QLineEdit* ruleBox(const char* field) const;
    RadioGroup* recordTypeGroup() const { return rgRecordType; }
    RadioGroup* storedValueGroup() const { return rgCHRecordType; }
    QRadioButton* referralChoice(int index) const { return index == 0 ? rbResume0 : rbResume1; }

    void newRow();
    void deleteRow();
    void refresh();
    void print();
    void exportExcel();
    // Saves the page shown: the pending upgrade rows, each checked, or the rules row.
    void ok();

protected:
    void FormShow() override;
    void done(int result) override;

private:
    QWidget* buildRulesPage();
    void pageChanged();
    bool saveUpgrades();
    bool saveRules();
    void showRules();
    void markEdited();

    TCanYinPublic& m_session;
    TDM& m_dm;
    QTabWidget* m_pages = nullptr;
    DataGrid* m_grid = nullptr;
    QList<QPushButton*> m_gridButtons;
    QLineEdit* edtRecordMoney = nullptr;
    QLineEdit* edtResumeVIPRecord = nullptr;
    QLineEdit* edtVIPRecord = nullptr;
    QLineEdit* edtVIPAddRecord = nullptr;
    RadioGroup* rgRecordType = nullptr;
    RadioGroup* rgCHRecordType = nullptr;
    QRadioButton* rbResume0 = nullptr;
    QRadioButton* rbResume1 = nullptr;
    QSet<qint64> m_editedRows;   // Aut_IDs of stored rows changed since the last save
    std::unique_ptr<KeptGridSettings> m_gridSettings;
};

} // namespace members
} // namespace kv
