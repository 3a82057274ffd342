#pragma once
// A run of new member cards with consecutive numbers: generated for review, then saved together
// with the initial-amount vouchers of stored-value cards in one server transaction.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kv {

class DataGrid;
class DateEdit;
class TCanYinPublic;
class TDM;

namespace members {

class KeptGridSettings;

class TFrmBaseVIPCreate : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseVIPCreate(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseVIPCreate() override;

    // The generated cards, not saved until OK.
    ClientDataset CDCards;

    QLineEdit* prefixBox() const { return edtPrefix; }
    QLineEdit* startBox() const { return edtStart; }
    QSpinBox* countBox() const { return seCount; }
    QCheckBox* avoidBox() const { return chkAvoid; }
    QComboBox* classBox() const { return cbVIPClass; }
    QLineEdit* discountBox() const { return edtDiscount; }
    QLineEdit* amountBox() const { return edtVIPMoney; }
    DataGrid& Grid() const { return *m_grid; }
    bool saved() const { return m_saved; }

    // Replaces the list with a new run of cards.
    void generate();
    void removeCurrent();
    // Empties the list.
    void refresh();
    // Saves the cards with their vouchers and closes; closes at once when there are none.
    void ok();
    // The initial amount only for stored-value cards.
    void typeChanged();

protected:
    void FormShow() override;
    void done(int result) override;

private:
    Money initialAmount() const;
    void addCard(const QString& number);

    TCanYinPublic& m_session;
    TDM& m_dm;
    QLineEdit* edtPrefix = nullptr;
    QLineEdit* edtStart = nullptr;
    QSpinBox* seCount = nullptr;
    QCheckBox* chkAvoid = nullptr;
    QLineEdit* edtAvoid1 = nullptr;
    QLineEdit* edtAvoid2 = nullptr;
    QComboBox* cbVIPType = nullptr;
    QComboBox* cbVIPClass = nullptr;
    QLineEdit* edtDiscount = nullptr;
    QLineEdit* edtVIPMoney = nullptr;
    QLineEdit* edtVIPTimes = nullptr;
    QCheckBox* chkXQ = nullptr;
    DateEdit* m_endDate = nullptr;
    DataGrid* m_grid = nullptr;
    bool m_saved = false;
    std::unique_ptr<KeptGridSettings> m_gridSettings;
    bool m_shown = false;
};

} // namespace members
} // namespace kv
