#pragma once
// The same top-up for a list of stored-value cards (command 3007): the list is chosen by class,
// a range of member numbers or the lookup and kept here only; OK writes a voucher and the new
// balance of every listed card in one server transaction, then the window stays frozen.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"
#include "members/MemberWindowParts.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kv {

class DataGrid;
class TCanYinPublic;
class TDM;

namespace members {

class TFrmBaseVIPMoneyPL : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseVIPMoneyPL(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseVIPMoneyPL() override;

    // The chosen cards (never applied).
    ClientDataset CDList;

    DataGrid& Grid() const { return *m_grid; }
    QComboBox* classBox() const { return cbVIPClass; }
    QLineEdit* fromBox() const { return edtFrom; }
    QLineEdit* toBox() const { return edtTo; }
    QLineEdit* paidBox() const { return edtPMoney; }
    QLineEdit* creditedBox() const { return edtSJMoney; }
    QComboBox* kindBox() const { return cbPRemark; }
    QComboBox* branchBox() const { return cbEFD; }
    QLineEdit* memoBox() const { return edtPMemo; }
    bool saved() const { return m_saved; }

    // Adds the stored-value cards of the class and number range typed.
    void selectCards();
    // Adds the member the lookup finds, when it is a stored-value card.
    void addMember();
    void removeCurrent();
    // Empties the list.
    void refresh();
    void print();
    void exportExcel();
    void ok();

protected:
    void FormShow() override;
    void done(int result) override;

private:
    // Appends each row of the query whose Aut_ID is not listed yet.
    void addRows(const QString& sql, const QVariantList& params);
    void freeze();

    TCanYinPublic& m_session;
    TDM& m_dm;
    DataGrid* m_grid = nullptr;
    QGroupBox* m_selection = nullptr;
    QGroupBox* m_inputs = nullptr;
    QComboBox* cbVIPClass = nullptr;
    QLineEdit* edtFrom = nullptr;
    QLineEdit* edtTo = nullptr;
    QLineEdit* edtPMoney = nullptr;
    QLineEdit* edtSJMoney = nullptr;
    QComboBox* cbPRemark = nullptr;
    QComboBox* cbEFD = nullptr;
    QLineEdit* edtPMemo = nullptr;
    QList<QPushButton*> m_listButtons;   // add, delete, refresh
    QPushButton* m_ok = nullptr;
    bool m_saved = false;
    std::unique_ptr<KeptGridSettings> m_gridSettings;
};

} // namespace members
} // namespace kv
