/*
 * Sets up the stock-in and stock-out document lists as one ListWindow class over D_YWStore,
 * differing only by a StockFamily and a list configuration. Each constructor builds its
 * configuration before the base is constructed: listColumns adds supplier, tax, discount and
 * credit columns only for families with a supplier, and each family gets its own grouping filters
 * and Excel table. fixedCondition keeps the list to the family's BID, and createEditor opens a
 * document through the virtual makeDocumentEditor, so TFrmBaseStore gets its own editor class.
 */
#include "stock/UBaseStock.h"

#include "framework/widgets/Captions.h"

namespace kv {

namespace {

// The order of the list is the grid's order; withSupplier inserts VCName after the type, TaxRate
// and DisCount after the price, and isPay after the total.
QList<DataGridColumn> listColumns(bool withSupplier)
{
    QList<DataGridColumn> columns = {{QStringLiteral("YID"), QStringLiteral("单号"), 130},
                                     {QStringLiteral("YDate"), QStringLiteral("日期"), 85},
                                     {QStringLiteral("BillType"), QStringLiteral("类别"), 80}};
    if (withSupplier)
        columns << DataGridColumn{QStringLiteral("VCName"), QStringLiteral("供应商"), 130};
    columns << DataGridColumn{QStringLiteral("G_ID"), QStringLiteral("编号"), 70}
            << DataGridColumn{QStringLiteral("G_Name"), QStringLiteral("名称"), 130}
            << DataGridColumn{QStringLiteral("G_Unit"), QStringLiteral("单位"), 45}
            << DataGridColumn{QStringLiteral("Amount"), QStringLiteral("数量"), 60}
            << DataGridColumn{QStringLiteral("YPrice"), QStringLiteral("单价"), 65};
    if (withSupplier)
        columns << DataGridColumn{QStringLiteral("TaxRate"), QStringLiteral("税率(%)"), 55}
                << DataGridColumn{QStringLiteral("DisCount"), QStringLiteral("折扣"), 50};
    columns << DataGridColumn{QStringLiteral("Total"), QStringLiteral("金额"), 80};
    if (withSupplier)
        columns << DataGridColumn{QStringLiteral("isPay"), QStringLiteral("欠款"), 45};
    columns << DataGridColumn{QStringLiteral("EName"), QStringLiteral("经手人"), 70}
            << DataGridColumn{QStringLiteral("EFD"), QStringLiteral("分店"), 70}
            << DataGridColumn{QStringLiteral("Operator"), QStringLiteral("操作员"), 70}
            << DataGridColumn{QStringLiteral("MRemark"), QStringLiteral("备注"), 120};
    // The first column, YID, counts rows in the footer while Amount and Total sum; the loop
    // matches by field name so the sums follow those columns wherever withSupplier puts them.
    columns.first().footer = FooterKind::Count;
    for (DataGridColumn& column : columns) {
        if (column.field == QLatin1String("Amount") || column.field == QLatin1String("Total"))
            column.footer = FooterKind::Sum;
    }
    return columns;
}

ListWindow::Config documentListConfig(const StockFamily& family)
{
    ListWindow::Config config;
    config.table = QStringLiteral("D_YWStore");
    config.idField = QStringLiteral("YID");
    config.dateField = QStringLiteral("YDate");
    config.columns = listColumns(family.withSupplier);
    config.excelImport = false;
    return config;
}

ListWindow::Config stockInListConfig()
{
    ListWindow::Config config = documentListConfig(StockFamily::stockIn());
    // Stock-in documents are grouped by the Stock kinds of the field dictionary and by supplier
    // name from B_VC; stock-out documents use the Store kinds and the branch instead.
    config.groupings = {ListWindow::dictionaryGrouping("CBBillType", QStringLiteral("类别"), QStringLiteral("Stock"),
                                                       QStringLiteral("BillType")),
                        ListWindow::tableGrouping("CBVC", QStringLiteral("供应商"), QStringLiteral("B_VC"),
                                                  QStringLiteral("VCName"), QStringLiteral("VCName"))};
    config.excelTable = QStringLiteral("D_Stock");
    return config;
}

ListWindow::Config stockOutListConfig(TCanYinPublic& session)
{
    ListWindow::Config config = documentListConfig(StockFamily::stockOut());
    config.groupings = {ListWindow::dictionaryGrouping("CBBillType", QStringLiteral("类别"), QStringLiteral("Store"),
                                                       QStringLiteral("BillType")),
                        ListWindow::typeListGrouping("CBEFD", QStringLiteral("分店"),
                                                     typeKindName(session, schema::TypeKind::Branch), QStringLiteral("EFD"))};
    config.excelTable = QStringLiteral("D_Store");
    return config;
}

} // namespace

TFrmBaseStock::TFrmBaseStock(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBaseStock(session, dm, StockFamily::stockIn(), stockInListConfig(), parent)
{
    setObjectName(QStringLiteral("FrmBaseStock"));
    setWindowTitle(QStringLiteral("进货管理"));
}

TFrmBaseStock::TFrmBaseStock(TCanYinPublic& session, TDM& dm, const StockFamily& family, ListWindow::Config config,
                             QWidget* parent)
    : ListWindow(session, dm, std::move(config), parent)
    , m_family(family)
{
}

TFrmBaseStore::TFrmBaseStore(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBaseStock(session, dm, StockFamily::stockOut(), stockOutListConfig(session), parent)
{
    setObjectName(QStringLiteral("FrmBaseStore"));
    setWindowTitle(QStringLiteral("出库管理"));
}

QString TFrmBaseStock::fixedCondition() const
{
    // Keeps every query of this list to the family's BID, so stock-in and stock-out documents
    // sharing D_YWStore do not mix.
    return QStringLiteral("BID=") + QString::number(m_family.bid);
}

std::unique_ptr<TFrmBaseStockEdit> TFrmBaseStock::makeDocumentEditor()
{
    // TFrmBaseStore overrides this; createEditor calls it, so both lists share one path for
    // opening a document.
    return std::make_unique<TFrmBaseStockEdit>(m_session, m_dm, this);
}

std::unique_ptr<TFrmBaseStockEdit> TFrmBaseStore::makeDocumentEditor()
{
    return std::make_unique<TFrmBaseStoreEdit>(m_session, m_dm, this);
}

// A document is opened by its number and the kind of the chosen line: one number may hold lines
// of several kinds, which the editor shows together once saved.
std::unique_ptr<TFrmBase> TFrmBaseStock::createEditor(const QVariant& key)
{
    // An empty key gives an editor with an empty number and no kind; otherwise the kind is read
    // from BillType of the list's current row, TCD(), so that row must be the chosen line.
    std::unique_ptr<TFrmBaseStockEdit> editor = makeDocumentEditor();
    const QString number = key.toString();
    editor->setDocumentNo(number);
    if (!number.isEmpty())
        editor->setDocumentKind(TCD().field(QStringLiteral("BillType")).asString());
    return editor;
}

} // namespace kv
