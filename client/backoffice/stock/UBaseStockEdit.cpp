/*
 * Holds the entry form of a stock document editor and moves one document line at a time between
 * its controls and the current line of TCD(). StockFamily decides which variant is built: stock-in
 * has the supplier, tax rate, discount and credit controls, and stock-out hides them and writes
 * fixed tax and discount values into each new line. The supplier, goods and employee lookups read
 * lists that reopenLookups re-queries. m_kindRow holds the S_Dit row of the chosen kind, and its
 * IOType and Aut_ID go into every line written. The base dialog drives fillNewRowDefaults,
 * rowToControls, validateControls, controlsToRow, clearControls and keepForNextRow.
 */
#include "stock/UBaseStockEdit.h"

#include "catalogues/CatalogueWindows.h"
#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/AmountEdit.h"
#include "framework/grids/FieldBindings.h"
#include "framework/grids/PatternParts.h"
#include "framework/lookup/LookupComboBox.h"
#include "schema/SeedRows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

namespace {

// A new line's kind is the third of the kind list (the seed's 采购进货 and 销售出库).
constexpr int NewLineKindIndex = 2;

// Tax rate and discount sit between price and total, and credit and supplier come after total,
// only when the family has a supplier. Quantity and total always get a summed footer.
DocumentEditDialog::Config stockConfig(const StockFamily& family)
{
    DocumentEditDialog::Config config;
    config.table = QStringLiteral("D_YWStore");
    config.numberField = QStringLiteral("YID");
    config.numberKey = family.numberKey;
    config.dateField = QStringLiteral("YDate");
    config.branchField = QStringLiteral("EFD");
    config.operatorField = QStringLiteral("Operator");
    config.kindField = QStringLiteral("BillType");
    config.columns = {{QStringLiteral("BillType"), QStringLiteral("类别"), 80},
                      {QStringLiteral("G_ID"), QStringLiteral("编号"), 70},
                      {QStringLiteral("G_Name"), QStringLiteral("名称"), 130},
                      {QStringLiteral("G_Unit"), QStringLiteral("单位"), 45},
                      {QStringLiteral("Amount"), QStringLiteral("数量"), 60},
                      {QStringLiteral("YPrice"), QStringLiteral("单价"), 65}};
    if (family.withSupplier)
        config.columns << DataGridColumn{QStringLiteral("TaxRate"), QStringLiteral("税率(%)"), 55}
                       << DataGridColumn{QStringLiteral("DisCount"), QStringLiteral("折扣"), 50};
    config.columns << DataGridColumn{QStringLiteral("Total"), QStringLiteral("金额"), 80};
    if (family.withSupplier)
        config.columns << DataGridColumn{QStringLiteral("isPay"), QStringLiteral("欠款"), 45}
                       << DataGridColumn{QStringLiteral("VCName"), QStringLiteral("供应商"), 130};
    config.columns << DataGridColumn{QStringLiteral("EName"), QStringLiteral("经手人"), 70}
                   << DataGridColumn{QStringLiteral("MRemark"), QStringLiteral("备注"), 120};
    for (DataGridColumn& column : config.columns) {
        if (column.field == QLatin1String("Amount") || column.field == QLatin1String("Total"))
            column.footer = FooterKind::Sum;
    }
    return config;
}

// Shows the list's shown field and keeps its key field as the chosen value.
LookupComboBox* lookupOver(ClientDataset& list, const QString& key, const QString& shown, const char* name,
                           QWidget* parent)
{
    auto* lookup = named(new LookupComboBox(parent), name);
    lookup->setListSource(&list);
    lookup->setKeyField(key);
    lookup->setListField(shown);
    lookup->setMinimumWidth(150);
    return lookup;
}

// Read-only by default. The code and bar code boxes pass false so a code can be typed into them.
QLineEdit* shownBox(const char* name, QWidget* parent, bool readOnly = true)
{
    auto* box = named(new QLineEdit(parent), name);
    box->setReadOnly(readOnly);
    box->setMaximumWidth(110);
    return box;
}

// Reads the list's current row, so the caller must first position the list, for example with
// locateChosen.
QString listedText(ClientDataset& list, const char* field)
{
    return list.field(QLatin1String(field)).asString();
}

} // namespace

StockFamily StockFamily::stockIn()
{
    return {stock::StockInFamily, QStringLiteral("Stock"), QStringLiteral("Stock"), true, true};
}

StockFamily StockFamily::stockOut()
{
    return {stock::StockOutFamily, QStringLiteral("Store"), QStringLiteral("Store"), false, false};
}

TFrmBaseStockEdit::TFrmBaseStockEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBaseStockEdit(session, dm, StockFamily::stockIn(), parent)
{
    setObjectName(QStringLiteral("FrmBaseStockEdit"));
    setWindowTitle(QStringLiteral("进货单"));
}

// The four datasets are set up before buildEntry so the lookups it creates can take them as list
// sources.
TFrmBaseStockEdit::TFrmBaseStockEdit(TCanYinPublic& session, TDM& dm, StockFamily family, QWidget* parent)
    : DocumentEditDialog(session, dm, stockConfig(family), parent)
    , m_family(std::move(family))
{
    prepareDataset(m_suppliers, QStringLiteral("CDVC"), QStringLiteral("DPSQL"), dm);
    prepareDataset(m_goodsList, QStringLiteral("CDGoods"), QStringLiteral("DPSQL"), dm);
    prepareDataset(m_employees, QStringLiteral("CDEmp"), QStringLiteral("DPSQL"), dm);
    prepareDataset(m_kindRow, QStringLiteral("CDBillType"), QStringLiteral("DPSQL"), dm);
    buildEntry();
    resize(1000, 640);
}

TFrmBaseStoreEdit::TFrmBaseStoreEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBaseStockEdit(session, dm, StockFamily::stockOut(), parent)
{
    setObjectName(QStringLiteral("FrmBaseStoreEdit"));
    setWindowTitle(QStringLiteral("出库单"));
    // Printed by its button only.
    ctrlP()->setEnabled(false);
}

// ---- building ---------------------------------------------------------------------------------------

QPushButton* TFrmBaseStockEdit::addCommand(QGridLayout& grid, int row, int column, const char* name,
                                           const QString& text, void (TFrmBaseStockEdit::*command)())
{
    QPushButton* button = namedButton(name, text, entryPanel());
    connect(button, &QPushButton::clicked, this, command);
    grid.addWidget(button, row, column);
    return button;
}

// The grid has four rows: kind and supplier, goods, the amounts, then employee and remark.
// Controls for stock-out are built the same way and only hidden afterwards, so every member
// pointer is always set.
void TFrmBaseStockEdit::buildEntry()
{
    QWidget* panel = entryPanel();
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto label = [&](const char* name, const QString& text, int row, int column) {
        grid->addWidget(named(new QLabel(text, panel), name), row, column);
    };

    m_kind = named(new QComboBox(panel), "cbBillType");
    markCombo(*m_kind, DictionaryComboTag, m_family.kindList);
    label("LabelKind", QStringLiteral("类别"), 0, 0);
    grid->addWidget(m_kind, 0, 1);
    connect(m_kind, &QComboBox::activated, this, &TFrmBaseStockEdit::kindChanged);

    m_supplierCode = shownBox("edtVCID", panel, false);
    m_supplier = lookupOver(m_suppliers, QStringLiteral("VCID"), QStringLiteral("VCName"), "lcbVC", panel);
    m_contact = shownBox("edtMan", panel);
    label("LabelVC", QStringLiteral("供应商"), 0, 2);
    grid->addWidget(m_supplierCode, 0, 3);
    grid->addWidget(m_supplier, 0, 4, 1, 3);
    label("LabelMan", QStringLiteral("联系人"), 0, 7);
    grid->addWidget(m_contact, 0, 8);
    QPushButton* findSupplier = addCommand(*grid, 0, 9, "sbtFindVC", QStringLiteral("查找"), &TFrmBaseStockEdit::findSupplier);
    QPushButton* newSupplier = addCommand(*grid, 0, 10, "sbtNewVC", QStringLiteral("新单位"), &TFrmBaseStockEdit::newSupplier);
    connect(m_supplier, &LookupComboBox::changed, this, &TFrmBaseStockEdit::supplierChanged);
    connect(m_supplierCode, &QLineEdit::editingFinished, this, [this] {
        // isModified is true only after typing, and QLineEdit::setText clears it. Text written by
        // supplierChanged therefore does not start a new lookup.
        if (m_supplierCode->isModified())
            chooseByCode(*m_supplier, QStringLiteral("VCID"), m_supplierCode->text());
    });

    m_goodsCode = shownBox("edtG_ID", panel, false);
    m_barCode = shownBox("edtG_BarCode", panel, false);
    m_barCode->setMaximumWidth(130);
    m_initials = shownBox("edtG_PY", panel);
    m_brand = shownBox("edtMarkName", panel);
    m_goods = lookupOver(m_goodsList, QStringLiteral("G_ID"), QStringLiteral("G_Name"), "lcbGoods", panel);
    label("LabelGoods", QStringLiteral("商品"), 1, 0);
    grid->addWidget(m_goodsCode, 1, 1);
    label("LabelBarCode", QStringLiteral("条码"), 1, 2);
    grid->addWidget(m_barCode, 1, 3);
    grid->addWidget(m_goods, 1, 4, 1, 3);
    label("LabelPY", QStringLiteral("拼音码"), 1, 7);
    grid->addWidget(m_initials, 1, 8);
    addCommand(*grid, 1, 9, "sbtFindGoods", QStringLiteral("查找"), &TFrmBaseStockEdit::findGoods);
    addCommand(*grid, 1, 10, "sbtNewGoods", QStringLiteral("新商品"), &TFrmBaseStockEdit::newGoods);
    label("LabelBrand", QStringLiteral("品牌"), 1, 11);
    grid->addWidget(m_brand, 1, 12);
    connect(m_goods, &LookupComboBox::changed, this, &TFrmBaseStockEdit::goodsChanged);
    connect(m_goodsCode, &QLineEdit::editingFinished, this, [this] {
        if (m_goodsCode->isModified())
            chooseByCode(*m_goods, QStringLiteral("G_ID"), m_goodsCode->text());
    });
    connect(m_barCode, &QLineEdit::editingFinished, this, [this] {
        if (m_barCode->isModified())
            chooseByCode(*m_goods, QStringLiteral("G_BarCode"), m_barCode->text());
    });

    const auto amountBox = [&](const char* labelName, const QString& text, const char* name, int column) {
        label(labelName, text, 2, column);
        // The box's name is its column's, after "edt".
        auto* box = named(new AmountEdit(panel, numberKindOfColumn(QString::fromLatin1(name).mid(3))), name);
        box->setMaximumWidth(110);
        grid->addWidget(box, 2, column + 1);
        return box;
    };
    m_quantity = amountBox("LabelAmount", QStringLiteral("数量"), "edtAmount", 0);
    m_price = amountBox("LabelPrice", QStringLiteral("单价"), "edtYPrice", 2);
    m_taxRate = amountBox("LabelTaxRate", QStringLiteral("税率(%)"), "edtTaxRate", 4);
    m_discount = amountBox("LabelDisCount", QStringLiteral("折扣"), "edtDisCount", 6);
    m_onCredit = named(new QCheckBox(QStringLiteral("欠款"), panel), "CBisPay");
    grid->addWidget(m_onCredit, 2, 8);
    // Starting values are quantity 1, price 0, tax rate 0 and discount 1. fillNewRowDefaults and
    // clearControls set quantity and discount back to 1 again.
    m_quantity->setAmount(Money::fromWhole(1));
    m_price->setAmount(Money());
    m_taxRate->setAmount(Money());
    m_discount->setAmount(Money::fromWhole(1));

    m_employee = lookupOver(m_employees, QStringLiteral("EID"), QStringLiteral("EName"), "lcbEmp", panel);
    label("LabelEmp", QStringLiteral("经手人"), 3, 0);
    grid->addWidget(m_employee, 3, 1, 1, 2);
    addCommand(*grid, 3, 3, "sbtFindEmp", QStringLiteral("查找"), &TFrmBaseStockEdit::findEmployee);
    m_remark = named(new QLineEdit(panel), "edtMRemark");
    boundText(*m_remark, 50, QStringLiteral("备注"));
    label("LabelRemark", QStringLiteral("备注"), 3, 4);
    grid->addWidget(m_remark, 3, 5, 1, 8);
    grid->setColumnStretch(5, 1);

    // A stock-out document has no partner, tax, discount or credit.
    if (!m_family.withSupplier) {
        // The supplier labels are found by name because the label lambda does not return them.
        for (QWidget* hidden : std::initializer_list<QWidget*>{
                 m_supplierCode, m_supplier, m_contact, findSupplier, newSupplier, m_taxRate, m_discount, m_onCredit,
                 panel->findChild<QLabel*>(QStringLiteral("LabelVC")), panel->findChild<QLabel*>(QStringLiteral("LabelMan")),
                 panel->findChild<QLabel*>(QStringLiteral("LabelTaxRate")),
                 panel->findChild<QLabel*>(QStringLiteral("LabelDisCount"))})
            hidden->hide();
    }

    // The first entry control takes the focus on a new line.
    QList<QWidget*> entries;
    if (m_family.withSupplier)
        entries << m_supplierCode << m_supplier;
    entries << m_goodsCode << m_barCode << m_goods << m_kind << m_quantity << m_price;
    if (m_family.withSupplier)
        entries << m_taxRate << m_discount << m_onCredit;
    entries << m_employee << m_remark;
    for (QWidget* control : entries)
        addEntryControl(control);
}

// ---- lists and kinds ------------------------------------------------------------------------------------

void TFrmBaseStockEdit::FormShow()
{
    // Seeds the line counter from the current maximum each time the form is shown.
    // fillNewRowDefaults takes the following numbers from it.
    m_nextKid = m_session.GetMaxYWKID();
    DocumentEditDialog::FormShow();
}

void TFrmBaseStockEdit::reopenLookups()
{
    if (m_family.withSupplier) {
        // Partners whose VCType is the customer kind's dictionary title are left out of the
        // supplier list. A stock-out form never opens this list.
        const QString customers = m_dm.CDS_Dit().titleOf(schema::CustomerKindDictionaryRow);
        m_suppliers.close();
        m_suppliers.open(QStringLiteral("Select * from B_VC where VCType<>?"), {customers});
    }
    m_goodsList.close();
    // Only goods marked isStore can be chosen for a line.
    m_goodsList.open(QStringLiteral("select * from B_Goods where isStore=true"));
    m_employees.close();
    m_employees.open(QStringLiteral("select * from B_Emp"));
}

void TFrmBaseStockEdit::readKindRow()
{
    // Leaves m_kindRow empty when the combo's text has no matching row in the family's kind list.
    // validateControls refuses the line in that case.
    m_kindRow.close();
    m_kindRow.open(QStringLiteral("Select * from S_Dit where FieldName=? and FieldTitle=?"),
                   {m_family.kindList, m_kind->currentText()});
}

void TFrmBaseStockEdit::kindChanged()
{
    readKindRow();
    // Re-shows the goods fields when goods are already chosen, so they reflect the kind that was
    // just picked.
    if (m_goods->locateChosen())
        goodsChanged();
}

void TFrmBaseStockEdit::supplierChanged()
{
    // locateChosen also moves m_suppliers to the chosen row, and listedText reads from that row.
    // With nothing chosen, the code and contact boxes are cleared.
    const bool chosen = m_supplier->locateChosen();
    m_supplierCode->setText(chosen ? listedText(m_suppliers, "VCID") : QString());
    m_contact->setText(chosen ? listedText(m_suppliers, "Man") : QString());
}

void TFrmBaseStockEdit::goodsChanged()
{
    const bool chosen = m_goods->locateChosen();
    m_goodsCode->setText(chosen ? listedText(m_goodsList, "G_ID") : QString());
    m_barCode->setText(chosen ? listedText(m_goodsList, "G_BarCode") : QString());
    m_initials->setText(chosen ? listedText(m_goodsList, "G_PY") : QString());
    m_brand->setText(chosen ? listedText(m_goodsList, "MarkName") : QString());
    // The price is reset from the goods' I_Price on every goods change, so a typed price is lost
    // if the goods change later.
    m_price->setAmount(chosen ? m_goodsList.field(QStringLiteral("I_Price")).asMoney() : Money());
}

// A code typed or scanned into a code box picks the entry of the list that has it; an unknown code
// leaves the choice as it was.
void TFrmBaseStockEdit::chooseByCode(LookupComboBox& lookup, const QString& field, const QString& code)
{
    ClientDataset& list = *lookup.listSource();
    // A blank code, or a list that is not open, skips the search. The search trims the code and
    // ignores case.
    if (!code.trimmed().isEmpty() && list.isOpen()
        && list.locate(field, code.trimmed(), ClientDataset::CaseInsensitive)) {
        lookup.setKeyValue(list.field(lookup.keyField()).value());
    }
    // The boxes are refreshed even when no match is found, so a code that was typed over is
    // replaced by the current choice's code.
    if (&lookup == m_supplier)
        supplierChanged();
    else
        goodsChanged();
}

// ---- the buttons beside the lookups --------------------------------------------------------------------------

void TFrmBaseStockEdit::findSupplier()
{
    // An empty code means nothing was picked, and the current supplier is kept.
    const QString code = m_session.FindPartner(true, QString());
    if (!code.isEmpty())
        m_supplier->chooseListed(code);
}

void TFrmBaseStockEdit::newSupplier()
{
    if (!openNewPartner(m_session, m_dm, this))
        return;
    // Keeps the key chosen before the new partner was added, because reopening the lists can lose
    // the current choice. That choice is restored afterwards, not the new partner.
    const QVariant chosen = m_supplier->keyValue();
    reopenLookups();
    runFilled([&] { m_supplier->chooseListed(chosen); });
}

void TFrmBaseStockEdit::findGoods()
{
    const QString code = m_session.FindGoods(QString(), m_family.stockGoodsFinder);
    if (!code.isEmpty())
        m_goods->chooseListed(code);
}

void TFrmBaseStockEdit::newGoods()
{
    if (!openNewGoods(m_session, m_dm, this))
        return;
    const QVariant chosen = m_goods->keyValue();
    // goodsChanged overwrites the price with the list price, so the price typed before is set
    // again after the goods choice is restored.
    const Money price = m_price->amount();
    reopenLookups();
    runFilled([&] {
        m_goods->chooseListed(chosen);
        m_price->setAmount(price);
    });
}

void TFrmBaseStockEdit::findEmployee()
{
    const QString code = m_session.FindEmployee(QString());
    if (!code.isEmpty())
        m_employee->chooseListed(code);
}

// ---- lines and entry ---------------------------------------------------------------------------------

void TFrmBaseStockEdit::fillNewRowDefaults()
{
    ClientDataset& line = TCD();
    // Each new line takes the next number after the seeded maximum. For example, if GetMaxYWKID
    // returns 57, lines get 58, 59 and so on.
    line.field(QStringLiteral("KID")).setAsInteger(++m_nextKid);
    QString kind = m_keptKind;
    // Uses the kind kept from the last posted line. Without one, it uses item NewLineKindIndex if
    // the combo has that many items. If the combo has two items or fewer, the kind stays empty.
    if (kind.isEmpty() && m_kind->count() > NewLineKindIndex)
        kind = m_kind->itemText(NewLineKindIndex);
    line.field(QStringLiteral("BillType")).setAsString(kind);
    line.field(QStringLiteral("BID")).setAsInteger(m_family.bid);
    // A stock-out line carries tax rate 0 and discount 1 in its fields, because it has no controls
    // for them. entry() reads them back from these fields.
    if (!m_family.withSupplier) {
        line.field(QStringLiteral("TaxRate")).setAsMoney(Money());
        line.field(QStringLiteral("DisCount")).setAsMoney(Money::fromWhole(1));
    }
    showComboText(*m_kind, kind);
    readKindRow();
    m_quantity->setAmount(Money::fromWhole(1));
    // The discount box keeps its value between lines, but a zero there is set back to 1.
    if (m_discount->amount().isZero())
        m_discount->setAmount(Money::fromWhole(1));
    // A stock-in line with no supplier chosen gets the first supplier in the list. An empty list
    // leaves the supplier unset, and validateControls refuses the line.
    if (m_family.withSupplier && !m_supplier->locateChosen() && !m_suppliers.isEmpty()) {
        m_suppliers.first();
        m_supplier->setKeyValue(m_suppliers.field(QStringLiteral("VCID")).value());
        supplierChanged();
    }
}

void TFrmBaseStockEdit::keepForNextRow()
{
    // fillNewRowDefaults uses this kind for the next new line.
    m_keptKind = TCD().field(QStringLiteral("BillType")).asString();
}

void TFrmBaseStockEdit::rowToControls()
{
    ClientDataset& line = TCD();
    showComboText(*m_kind, line.field(QStringLiteral("BillType")).asString());
    // Reads the line's kind row before anything else, so the goods fields shown below match it.
    kindChanged();
    // A line not posted yet has nothing of its own to show but its kind.
    if (line.state() == ClientDataset::State::Insert)
        return;
    // A null field becomes an invalid QVariant rather than the field's own value.
    const auto key = [&](const char* field) {
        const FieldReader value = line.field(QLatin1String(field));
        return value.isNull() ? QVariant() : value.value();
    };
    if (m_family.withSupplier) {
        m_supplier->chooseListed(key("VCID"));
        supplierChanged();
    }
    m_goods->chooseListed(key("G_ID"));
    goodsChanged();
    m_remark->setText(line.field(QStringLiteral("MRemark")).asString());
    m_employee->chooseListed(key("EID"));
    m_quantity->setAmount(line.field(QStringLiteral("Amount")).asMoney());
    m_price->setAmount(line.field(QStringLiteral("YPrice")).asMoney());
    m_taxRate->setAmount(line.field(QStringLiteral("TaxRate")).asMoney());
    m_discount->setAmount(line.field(QStringLiteral("DisCount")).asMoney());
    m_onCredit->setChecked(line.field(QStringLiteral("isPay")).asBoolean());
}

// Stock-in takes all values from the controls. Stock-out takes quantity, price and remark from the
// controls, and tax rate and discount from the current line, using discount 1 when that field is
// null. With no current row, both keep StockEntry's own values.
stock::StockEntry TFrmBaseStockEdit::entry()
{
    stock::StockEntry entry;
    entry.amount = m_quantity->amount();
    entry.price = m_price->amount();
    entry.remark = m_remark->text();
    if (m_family.withSupplier) {
        entry.taxRate = m_taxRate->amount();
        entry.discount = m_discount->amount();
        entry.onCredit = m_onCredit->isChecked();
    } else if (TCD().currentRow() >= 0) {
        // The line's own tax rate and discount, set when it was made.
        const FieldReader discount = TCD().field(QStringLiteral("DisCount"));
        entry.taxRate = TCD().field(QStringLiteral("TaxRate")).asMoney();
        entry.discount = discount.isNull() ? Money::fromWhole(1) : discount.asMoney();
    }
    return entry;
}

bool TFrmBaseStockEdit::validateControls()
{
    if (m_kind->currentText().isEmpty())
        return refuse("2012", m_kind);
    if (m_family.withSupplier && !m_supplier->locateChosen())
        return refuse("2009", m_supplier);
    if (!m_goods->locateChosen())
        return refuse("2010", m_goods);
    // Re-reads the kind row for the combo's current text, so m_kindRow matches the kind that
    // controlsToRow will write.
    readKindRow();
    if (m_kindRow.isEmpty())
        return refuse("2013", m_kind);
    try {
        const stock::StockEntry typed = entry();
        // A trial total that is then thrown away. A quantity, price, discount and tax rate whose
        // total would overflow are refused here, before anything is written to the line.
        stock::lineTotal(typed.amount, typed.price, typed.discount, typed.taxRate);
    } catch (const MoneyOverflow&) {
        return refuse("9352", m_quantity);
    }
    return true;
}

void TFrmBaseStockEdit::controlsToRow()
{
    ClientDataset& line = TCD();
    // Moves m_goodsList to the chosen goods so copyGoods copies that row. validateControls has
    // already required a chosen goods.
    m_goods->locateChosen();
    stock::copyGoods(line, m_goodsList);
    if (m_family.withSupplier && m_supplier->locateChosen())
        stock::copySupplier(line, m_suppliers);
    line.field(QStringLiteral("BillType")).setAsString(m_kind->currentText());
    // The direction (IOType) and id (Aut_ID) of the kind row read during validation go into the
    // line along with the entry.
    const stock::StockKind kind{m_kindRow.field(QStringLiteral("IOType")).asInteger(),
                                m_kindRow.field(QStringLiteral("Aut_ID")).asInteger()};
    stock::writeEntry(line, entry(), kind);
    // With no employee chosen, the line keeps its previous EID and EName.
    if (m_employee->locateChosen()) {
        line.field(QStringLiteral("EID")).setAsString(listedText(m_employees, "EID"));
        line.field(QStringLiteral("EName")).setAsString(listedText(m_employees, "EName"));
    }
}

void TFrmBaseStockEdit::clearControls()
{
    // Clearing the goods also clears the code, bar code, initials and brand boxes, and sets the
    // price to 0 through goodsChanged. The supplier, kind, employee and tax rate stay for the next
    // line.
    m_goods->setKeyValue(QVariant());
    goodsChanged();
    m_quantity->setAmount(Money::fromWhole(1));
    if (m_family.withSupplier)
        m_discount->setAmount(Money::fromWhole(1));
    m_remark->clear();
}

} // namespace kv
