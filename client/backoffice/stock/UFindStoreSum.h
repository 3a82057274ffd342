#pragma once
// The quantity on hand (command 2012): a read-only window over the stock statement the server
// computes, per branch and goods, filtered by a node of the branch, goods kind, category or brand
// tree or by the filter panel (the list stays empty until one is chosen), and below it the goods
// over their maximum or under their minimum.
#include "framework/grids/ListWindow.h"

class QRadioButton;

namespace kv {

class TFrmFindStoreSum : public ListWindow {
    Q_OBJECT
public:
    TFrmFindStoreSum(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    ClientDataset& CDDetail() { return m_alarms; }
    DataGrid& DBGridEh1() const { return *m_alarmGrid; }
    QRadioButton& RBMax() const { return *m_overMaximum; }
    QRadioButton& RBMin() const { return *m_underMinimum; }

    // The alarm list of the chosen radio box, read again.
    void loadAlarms();
    void printAlarms();
    void editAlarmColumns();

protected:
    QString statementFor(const QString& condition) const override;
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildAlarmPanel();
    QString alarmKey() const { return objectName() + QStringLiteral("DBGridEh1"); }
    void saveAlarmSettings();

    ClientDataset m_alarms;
    DataGrid* m_alarmGrid = nullptr;
    QRadioButton* m_overMaximum = nullptr;
    QRadioButton* m_underMinimum = nullptr;
    bool m_alarmsPrepared = false;
    bool m_alarmSettingsSaved = false;
};

} // namespace kv
