/*
 * Shows head-office stock for every branch in a dialog. The constructor builds the search bar,
 * export menu, branch tree and grid, reads branch names and size groups from the local transfer
 * database, and fixes the grid's 25 columns. search() opens the dataset against the head office
 * over a link the dialog keeps between searches. showBranch() narrows the rows with a dataset
 * filter, and exportRows() writes the grid's visible columns in the chosen format. The grid shows
 * m_rows through the table model built over it.
 */
#include "transfer/window/UFDStore.h"

#include "transfer/window/UProcess.h"

#include "transfer/core/BranchStock.h"
#include "transfer/core/HeadOfficeLink.h"
#include "transfer/core/StepSupport.h"
#include "transfer/core/TransferTexts.h"

#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"

#include "dataset/DatasetTableModel.h"
#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"
#include "report/grid/GridExports.h"
#include "report/xlsx/XlsxExport.h"
#include "schema/LocalDatabases.h"
#include "ui/ChineseDesktop.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::server::transfer {

namespace {

// The field matched against the branch tree's item text when the rows are narrowed to one branch.
const QString BranchField = QStringLiteral("L_ID");

// A fixed grid column: dataset field name, header caption and width in pixels.
struct ShownColumn {
    const char* field;
    const char16_t* caption;
    int width;
};

// The grid has these 7 columns at indices 0 to 6, then the 15 size columns S1 to S15 at 7 to 21,
// then the 3 trailing columns at 22 to 24.
constexpr ShownColumn LeadingColumns[] = {{"L_ID", u"分店", 76},     {"StoreID", u"仓库", 60},
                                          {"G_ID", u"编码", 76},     {"G_UnitRate", u"货号", 70},
                                          {"G_Name", u"货品名称", 120}, {"G_Unit", u"单位", 44},
                                          {"CColor", u"颜色", 44}};
constexpr ShownColumn TrailingColumns[] = {{"S_Sum", u"总量", 56}, {"TypeID", u"类型", 60}, {"G_BarCode", u"条码", 110}};
constexpr int SizeColumns = 15;
constexpr int SizeWidth = 44;
constexpr int FirstSizeColumn = int(std::size(LeadingColumns));

// One export menu entry: the format, its menu caption and save-dialog title, the file extension
// and the dialog's filter.
struct ExportKind {
    StockExport kind;
    const QString& caption;
    const char* extension;
    const char* filter;
};

// Holds one entry for each of the four StockExport values, which exportRows() relies on when it
// looks a kind up.
const ExportKind ExportKinds[] = {
    {StockExport::Excel, texts::ExportExcel, "xlsx", "Excel (*.xlsx)"},
    {StockExport::Word, texts::ExportWord, "rtf", "Word (*.rtf)"},
    {StockExport::WebPage, texts::ExportPage, "htm", "网页 (*.htm)"},
    {StockExport::Text, texts::ExportText, "txt", "文本 (*.txt)"},
};

// Maps remote field types to export cell types; any type not listed exports as text.
report::CellType cellType(remote::FieldType type)
{
    switch (type) {
    case remote::FieldType::Integer: return report::CellType::Integer;
    case remote::FieldType::Double: return report::CellType::Number;
    case remote::FieldType::Money: return report::CellType::Money;
    case remote::FieldType::DateTime: return report::CellType::DateTime;
    case remote::FieldType::Boolean: return report::CellType::Boolean;
    default: return report::CellType::Text;
    }
}

} // namespace

TFrmFDStore::TFrmFDStore(TransferController& transfer, Interaction interaction, QWidget* parent)
    : QDialog(parent), m_transfer(transfer), m_interaction(std::move(interaction))
{
    setObjectName(QStringLiteral("FrmFDStore"));
    useDialogFrame(*this);
    setWindowTitle(texts::BranchStockTitle);
    resize(960, 560);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(texts::SearchPrompt, this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edtFind"));
    top->addWidget(m_search, 1);
    auto* find = new QPushButton(texts::SearchButton, this);
    find->setObjectName(QStringLiteral("btnFind"));
    top->addWidget(find);
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("btnExport"));
    m_export->setText(texts::ExportButton);
    m_export->setPopupMode(QToolButton::InstantPopup);
    auto* exports = new QMenu(m_export);
    for (const ExportKind& kind : ExportKinds)
        exports->addAction(kind.caption, this, [this, which = kind.kind] { exportRows(which); });
    m_export->setMenu(exports);
    top->addWidget(m_export);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_branches = new QTreeWidget(splitter);
    m_branches->setObjectName(QStringLiteral("TreeView1"));
    m_branches->setHeaderLabel(texts::BranchTree);
    m_grid = new QTableView(splitter);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->verticalHeader()->hide();
    m_model = new DatasetTableModel(&m_rows, this);
    m_grid->setModel(m_model);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({150, 800});
    layout->addWidget(splitter, 1);

    m_progress = new TFrmProcess(this);
    m_rows.setProviderName(headoffice::StockProvider);
    connect(find, &QPushButton::clicked, this, &TFrmFDStore::search);
    connect(m_search, &QLineEdit::returnPressed, this, &TFrmFDStore::search);
    connect(m_branches, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { showBranch(item); });

    // Branch names and size groups come from the local transfer database, so the tree and the size
    // titles are ready before any search.
    db::Database branch = schema::openTransferDatabase(m_transfer.branchDatabase());
    // The root item stands for all branches; clicking it clears the branch filter, as does having
    // no current item.
    auto* all = new QTreeWidgetItem(m_branches, {texts::AllBranches});
    for (const QString& name : branchNames(branch))
        new QTreeWidgetItem(all, {name});
    m_branches->expandAll();
    buildColumns(sizeTitles(sizeGroups(branch)));
}

TFrmFDStore::~TFrmFDStore() = default;

// The size columns take their titles one line per size group; those no group has stay hidden.
void TFrmFDStore::buildColumns(const QStringList& titles)
{
    QList<DatasetColumn> columns;
    for (const ShownColumn& column : LeadingColumns)
        columns.append({QString::fromLatin1(column.field), QString::fromUtf16(column.caption)});
    for (int size = 0; size < SizeColumns; ++size)
        columns.append({QStringLiteral("S%1").arg(size + 1), QString(titles.value(size)).replace(u'|', u'\n')});
    for (const ShownColumn& column : TrailingColumns)
        columns.append({QString::fromLatin1(column.field), QString::fromUtf16(column.caption)});
    m_model->setColumns(columns);
    int column = 0;
    for (const ShownColumn& shown : LeadingColumns)
        m_grid->setColumnWidth(column++, shown.width);
    for (int size = 0; size < SizeColumns; ++size) {
        m_grid->setColumnWidth(column, SizeWidth);
        // With 5 titles, S1 to S5 show and S6 to S15 are hidden; hidden columns are also left out
        // of exports.
        m_grid->setColumnHidden(column++, size >= titles.size());
    }
    for (const ShownColumn& shown : TrailingColumns)
        m_grid->setColumnWidth(column++, shown.width);
}

void TFrmFDStore::search()
{
    const QString text = m_search->text();
    // Empty search text is refused with a message before any connection is made.
    if (text.isEmpty()) {
        m_interaction.prompter->inform(texts::ApplicationTitle, texts::SearchTextMissing);
        return;
    }
    const WaitCursor wait;
    // The link is reused while it is open; otherwise a new one is requested, and if none comes
    // back the search stops without a message.
    if (!m_link || !m_link->isOpen()) {
        m_link = m_transfer.connectWindowLink();
        if (!m_link)
            return;
        // The dataset is pointed at the new link's connection each time the link is replaced.
        m_rows.setConnection(&m_link->connection());
    }
    m_progress->showOverOwner();
    // Lets the progress window paint before the blocking open, without letting clicks or keys
    // through meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        m_rows.open(BranchStockSearchSql, {text});
    } catch (const remote::RemoteError& error) {
        m_progress->hide();
        m_interaction.prompter->error(texts::ApplicationTitle, error.message());
        return;
    }
    m_progress->hide();
    m_rows.clearFilter();
    const bool nothing = m_rows.isEmpty();   // at any branch, not only the one chosen
    // The filter removed above is put back for the tree's current item.
    showBranch(m_branches->currentItem());
    if (nothing)
        m_interaction.prompter->inform(texts::ApplicationTitle, texts::SearchFoundNothing.arg(text));
}

void TFrmFDStore::showBranch(QTreeWidgetItem* item)
{
    // Before the first successful search there is nothing to filter.
    if (!m_rows.isOpen())
        return;
    if (!item || !item->parent()) {
        m_rows.clearFilter();
        return;
    }
    const QString branch = item->text(0);
    // Each row's L_ID is compared with the tree text ignoring case, so "a01" matches "A01".
    m_rows.setFilter([branch](const RowView& row) {
        return row.field(BranchField).asString().compare(branch, Qt::CaseInsensitive) == 0;
    });
}

void TFrmFDStore::exportRows(StockExport which)
{
    // The search always finds an entry, because ExportKinds covers every StockExport value.
    const ExportKind& kind = *std::find_if(std::begin(ExportKinds), std::end(ExportKinds),
                                           [which](const ExportKind& candidate) { return candidate.kind == which; });
    const QString chosen = m_interaction.fileDialogs->saveFileName(this, kind.caption, texts::ExportFirstName,
                                                                   QString::fromUtf8(kind.filter));
    // An empty name writes nothing.
    if (chosen.isEmpty())
        return;
    report::GridContent content;
    content.model = m_model;
    // Only columns visible in the grid are exported, each with its grid width.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (m_grid->isColumnHidden(column))
            continue;
        report::GridColumn gridColumn;
        gridColumn.modelColumn = column;
        // Turns the two-line size headers back into the "|" form the titles came in.
        gridColumn.caption = m_model->headerData(column, Qt::Horizontal).toString().replace(u'\n', u'|');
        gridColumn.width = m_grid->columnWidth(column);
        const int field = m_model->fieldOfColumn(column);
        // A negative field means the column is not bound to a dataset field, and the column keeps
        // its default cell type.
        if (field >= 0)
            gridColumn.type = cellType(m_rows.fieldDef(field).type);
        content.columns.append(gridColumn);
    }
    const QString extension = QString::fromLatin1(kind.extension);
    try {
        switch (which) {
        case StockExport::Excel:
            // Excel takes its name from xlsxExportName() alone; the other formats pass the menu
            // entry's extension to exportFileName().
            report::exportToXlsx(content, report::xlsxExportName(chosen), texts::BranchStockTitle);
            break;
        case StockExport::Word:
            report::exportToRtf(content, report::exportFileName(chosen, extension));
            break;
        case StockExport::WebPage:
            report::exportToHtml(content, report::exportFileName(chosen, extension), texts::BranchStockTitle);
            break;
        case StockExport::Text:
            report::exportToText(content, report::exportFileName(chosen, extension));
            break;
        }
    } catch (const report::ExportError& error) {
        ExceptionLog::record(QString::fromUtf8(error.what()));
        m_interaction.prompter->error(texts::ApplicationTitle, texts::ExportFailed.arg(chosen));
    }
}

} // namespace kv::server::transfer
