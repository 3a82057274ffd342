#pragma once
// The stock-in document (command 2009's editor): the lines of one document number, each a goods
// bought from a supplier with its quantity, price, tax rate, discount and "欠款", its kind (期初入库,
// 采购进货, ...) giving the line's direction. The stock-out document TFrmBaseStoreEdit is the same
// editor without supplier, tax, discount and "欠款", over the kinds of stock leaving the store.
#include "framework/grids/DocumentEditDialog.h"
#include "stock/StockLine.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace kv {

class AmountEdit;
class LookupComboBox;

// What tells the stock-in document from the stock-out one.
struct StockFamily {
    int bid = stock::StockInFamily;
    QString kindList;           // the field dictionary's list of the line kinds
    QString numberKey;          // the counter of the document numbers
    bool withSupplier = true;   // supplier, tax rate, discount and "欠款"
    bool stockGoodsFinder = true;   // the goods finder starts on stock goods only

    static StockFamily stockIn();
    static StockFamily stockOut();
};

class TFrmBaseStockEdit : public DocumentEditDialog {
    Q_OBJECT
public:
    TFrmBaseStockEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    const StockFamily& family() const { return m_family; }

    // The entry controls.
    QComboBox& kindBox() const { return *m_kind; }
    QLineEdit& supplierCodeBox() const { return *m_supplierCode; }
    LookupComboBox& supplierBox() const { return *m_supplier; }
    QLineEdit& goodsCodeBox() const { return *m_goodsCode; }
    QLineEdit& barCodeBox() const { return *m_barCode; }
    LookupComboBox& goodsBox() const { return *m_goods; }
    AmountEdit& quantityBox() const { return *m_quantity; }
    AmountEdit& priceBox() const { return *m_price; }
    AmountEdit& taxRateBox() const { return *m_taxRate; }
    AmountEdit& discountBox() const { return *m_discount; }
    QLineEdit& remarkBox() const { return *m_remark; }
    QCheckBox& onCreditBox() const { return *m_onCredit; }
    LookupComboBox& employeeBox() const { return *m_employee; }

    // The lists behind the lookups and the kind's row.
    ClientDataset& CDVC() { return m_suppliers; }
    ClientDataset& CDGoods() { return m_goodsList; }
    ClientDataset& CDEmp() { return m_employees; }
    ClientDataset& CDBillType() { return m_kindRow; }

    // ---- commands beside the lookups ------------------------------------------------------------
    void findSupplier();
    void newSupplier();
    void findGoods();
    void newGoods();
    void findEmployee();

protected:
    TFrmBaseStockEdit(TCanYinPublic& session, TDM& dm, StockFamily family, QWidget* parent);

    void FormShow() override;
    void reopenLookups() override;
    void rowToControls() override;
    bool validateControls() override;
    void controlsToRow() override;
    void clearControls() override;
    void fillNewRowDefaults() override;
    void keepForNextRow() override;

private:
    void buildEntry();
    QPushButton* addCommand(QGridLayout& grid, int row, int column, const char* name, const QString& text,
                            void (TFrmBaseStockEdit::*command)());
    void readKindRow();
    void kindChanged();
    void supplierChanged();
    void goodsChanged();
    void chooseByCode(LookupComboBox& lookup, const QString& field, const QString& code);
    stock::StockEntry entry();

    StockFamily m_family;
    ClientDataset m_suppliers;
    ClientDataset m_goodsList;
    ClientDataset m_employees;
    ClientDataset m_kindRow;
    int m_nextKid = 0;
    QString m_keptKind;

    QComboBox* m_kind = nullptr;
    QLineEdit* m_supplierCode = nullptr;
    LookupComboBox* m_supplier = nullptr;
    QLineEdit* m_contact = nullptr;
    QLineEdit* m_goodsCode = nullptr;
    QLineEdit* m_barCode = nullptr;
    QLineEdit* m_initials = nullptr;
    QLineEdit* m_brand = nullptr;
    LookupComboBox* m_goods = nullptr;
    AmountEdit* m_quantity = nullptr;
    AmountEdit* m_price = nullptr;
    AmountEdit* m_taxRate = nullptr;
    AmountEdit* m_discount = nullptr;
    QLineEdit* m_remark = nullptr;
    QCheckBox* m_onCredit = nullptr;
    LookupComboBox* m_employee = nullptr;
};

// The stock-out document (command 2010's editor).
class TFrmBaseStoreEdit : public TFrmBaseStockEdit {
    Q_OBJECT
public:
    TFrmBaseStoreEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
};

} // namespace kv
