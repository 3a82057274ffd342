#pragma once
// The member sale window: the lines of past member sales on its list page, and an entry page
// where one sale is put together (the member first, then its goods) and checked out. With the
// workstation's cashier mode, New opens the full-screen cashier instead of the entry page. The
// work is MemberSale's; the window binds it to its editors and keys.
#include "framework/grids/ListWindow.h"
#include "sales/MemberFieldsView.h"
#include "sales/MemberSale.h"


class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class DataLabel;
class LookupComboBox;

namespace sales {

class TFrmBaseSale : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseSale(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmBaseSale() override;

    MemberSale& sale() { return m_sale; }
    QWidget* entryPage() const { return m_entryPage; }
    bool isReadOnly() const { return m_readOnly; }
    QString gridSaleKey() const { return objectName() + QStringLiteral("GridSale"); }

    QLineEdit* edtVIP = nullptr;        // member number or mobile number
    QLineEdit* edtNo = nullptr;         // goods code, barcode or initial letters
    LookupComboBox* goodsCombo = nullptr;
    LookupComboBox* employeeCombo = nullptr;
    QLineEdit* edtAmount = nullptr;
    QLineEdit* edtPrice = nullptr;
    QLineEdit* edtFLMoney = nullptr;    // points per unit
    QLineEdit* edtDiscount = nullptr;
    QLineEdit* edtRecord = nullptr;     // points of the line
    QCheckBox* chkByAmount = nullptr;   // "金额积分"
    QCheckBox* chkKeepNumber = nullptr; // "保留单号，客商"
    QComboBox* cbBranch = nullptr;
    DataGrid* GridSale = nullptr;

    // ---- commands ------------------------------------------------------------------------------
    void newRecord() override;
    // "编辑": the chosen sale on the entry page, to view and print.
    void openCurrent() override;
    void startNewSale();
    void memberEntered();
    void swipeCard();
    void takeHouseCard();
    void goodsCodeEntered();
    void findGoods();
    void newGoods();
    void findEmployee();
    void newMember();
    void showMember();
    // The top-up window on the sale's member (right 3005).
    void topUp();
    bool saveLine();
    bool saveLineAndAdd();
    void removeLine();
    void checkout();
    void cancelSale();
    void printSale();
    void editSaleColumns();
    void setReadOnly(bool readOnly);

protected:
    void FormShow() override;
    bool enterPressed(QWidget* focus) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    std::unique_ptr<TFrmBase> createEditor(const QVariant&) override { return nullptr; }
    QString fixedCondition() const override;

private:
    QWidget* buildEntryPage();
    QWidget* buildMemberPanel();
    QWidget* buildHeader();
    QWidget* buildGoodsPanel();
    QWidget* buildButtons();
    void bindKeys();
    void prepareEntryPage();
    void copyMemberToScreen();
    void showMemberPanel();
    void showHeader();
    void chooseGoods(const QString& code);
    void goodsChosen();
    void clearEditors();
    void loadLineIntoEditors();
    void recomputePoints();
    bool requireMember();
    void enableLineEntry();
    void saveSaleGridSettings();

    MemberSale m_sale;
    QWidget* m_entryPage = nullptr;
    QTabWidget* m_pages = nullptr;
    MemberFieldsView m_memberView;
    DataLabel* m_photo = nullptr;
    DataLabel* m_saleNumber = nullptr;
    DataLabel* m_saleDate = nullptr;
    DataLabel* m_goodsCode = nullptr;
    DataLabel* m_goodsName = nullptr;
    QLabel* m_amountLabel = nullptr;
    QCheckBox* m_noDiscount = nullptr;
    QLabel* m_readOnlyMark = nullptr;
    QPushButton* m_swipe = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_saveAddButton = nullptr;
    QList<QWidget*> m_entryControls;   // disabled while the page is read-only
    bool m_readOnly = true;
    bool m_prepared = false;
    bool m_loadingLine = false;
    bool m_gridSettingsSaved = false;
};

} // namespace sales
} // namespace kv
