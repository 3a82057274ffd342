/*
 * Implements the column settings window for one table key. The key's rows of dit_Grid are read
 * through a connection to the local settings database, edited in a grid and written back by save.
 * Double-clicking the group frame toggles design mode, which shows the design-only columns, the
 * navigator and the control page, and lifts the filter that otherwise lists only rows with isEdit
 * set. The control page copies settings from another key's rows, matched by field name. FormShow
 * makes the connection that save and importSettings use.
 */
#include "framework/grids/UBaseGridCol.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/LocalConnection.h"
#include "framework/grids/RecordNavigator.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// The DataType value that checkSum accepts as numeric for a sum.
constexpr int NumericDataType = 2;
const QString SelectRows = QStringLiteral("select * from dit_Grid where TableName=? order by ShowOrder");
const QString NotNumericText = QStringLiteral("不是数字类型，不可以合计操作");
const QString ImportDoneText = QStringLiteral("导入完成！");
const QString NoticeCaption = QStringLiteral("提示");

// A grid column: its dit_Grid field, its header text and whether it shows only in design mode.
struct EditorColumn {
    const char* field;
    const char* title;
    bool designOnly;
};

// applyMode indexes this table by grid column and buildWindow widens its first two entries, so the
// order must match the grid.
const EditorColumn kColumns[] = {
    {"FileTitle", "字段名称", false}, {"UserTitle", "自定义名称", false}, {"isShow1", "显示", false},
    {"isMoney", "金额", false},       {"isGridMoney", "财务", false},     {"isFooter", "栏注", false},
    {"isSum", "合计", false},         {"isCount", "总量", false},         {"isCursor", "光标", false},
    {"isEdit", "控制", true},         {"DataType", "数据类型", true},     {"FileName", "字段", true},
    {"ReadOnly", "只读", true},
};

// The columns an import copies from the other key's row of the same field.
const char* const kImportedFields[] = {"isEdit", "DataType", "FileTitle", "isShow1", "isCursor",
                                       "ReadOnly", "GridWidth1", "ShowOrder"};

QString name(const char* field)
{
    return QString::fromLatin1(field);
}

} // namespace

TFrmBaseGridCol::TFrmBaseGridCol(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmBaseGridCol"));
    setWindowTitle(QStringLiteral("显示列设置"));
    m_rows.setObjectName(QStringLiteral("CDSGrid"));
    buildWindow();
    // checkSum receives the index of the changed field; setNewRowDefaults fills each appended row.
    connect(&m_rows, &ClientDataset::fieldChanged, this, &TFrmBaseGridCol::checkSum);
    connect(&m_rows, &ClientDataset::newRecord, this, &TFrmBaseGridCol::setNewRowDefaults);
    resize(760, 480);
}

TFrmBaseGridCol::~TFrmBaseGridCol() = default;

void TFrmBaseGridCol::buildWindow()
{
    m_pages = named(new QTabWidget(this), "PageControl1");

    auto* columnsPage = named(new QWidget, "TabSheet1");
    m_frame = named(new QGroupBox(QStringLiteral("显示列"), columnsPage), "bsSkinGroupBox1");
    // The frame's double clicks reach eventFilter, which toggles design mode.
    m_frame->installEventFilter(this);
    m_grid = named(new DataGrid(m_frame), "DBGridEh1");
    QList<DataGridColumn> columns;
    for (const EditorColumn& column : kColumns)
        columns << DataGridColumn{name(column.field), QString::fromUtf8(column.title), column.designOnly ? 80 : 72};
    columns[0].width = 140;
    columns[1].width = 140;
    m_grid->setColumns(columns);
    m_grid->setCellEditing(true);
    m_grid->setDataset(&m_rows);
    m_navigator = new RecordNavigator(m_rows, m_frame);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->addWidget(m_grid);
    frameLayout->addWidget(m_navigator);
    (new QVBoxLayout(columnsPage))->addWidget(m_frame);
    m_pages->addTab(columnsPage, QStringLiteral("显示列"));

    m_controlPage = named(new QWidget, "TabSheet2");
    m_shownKey = named(new QLineEdit(m_controlPage), "Edit1");
    m_shownKey->setReadOnly(true);
    m_importKey = named(new QLineEdit(m_controlPage), "Edit2");
    QPushButton* import = namedButton("Button1", QStringLiteral("导入"), m_controlPage);
    connect(import, &QPushButton::clicked, this, &TFrmBaseGridCol::importSettings);
    auto* controls = new QFormLayout(m_controlPage);
    controls->addRow(named(new QLabel(QStringLiteral("表名"), m_controlPage), "Label1"), m_shownKey);
    controls->addRow(named(new QLabel(QStringLiteral("导入表名"), m_controlPage), "Label2"), m_importKey);
    controls->addRow(QString(), import);
    m_pages->addTab(m_controlPage, QStringLiteral("控制"));

    const DialogButtons buttons(*this, [this] { save(); }, {"cbtSave", QStringLiteral("保存(F4)")},
                                {"cbtClose", QStringLiteral("关闭")});
    auto* saveKey = new QAction(this);
    saveKey->setShortcut(QKeySequence(Qt::Key_F4));
    // F4 saves while focus is anywhere inside this window, including the grid.
    saveKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(saveKey);
    connect(saveKey, &QAction::triggered, this, &TFrmBaseGridCol::save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons.row());
}

void TFrmBaseGridCol::FormShow()
{
    TFrmBase::FormShow();
    // The local connection is made on the first show only, then reused by later shows and by
    // importSettings.
    if (!m_local) {
        m_local = connectToLocalDatabase(m_dm.DBDitCon().path());
        m_rows.setConnection(m_local.get());
    }
    // Each show reads the rows for m_tableName again and leaves design mode, so the window always
    // opens with the filtered view.
    m_rows.open(SelectRows, {m_tableName});
    m_shownKey->setText(m_tableName);
    m_saved = false;
    m_sumGuard = false;
    m_design = false;
    applyMode();
}

bool TFrmBaseGridCol::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame && event->type() == QEvent::MouseButtonDblClick) {
        toggleDesignMode();
        // The double click is consumed and goes no further.
        return true;
    }
    return TFrmBase::eventFilter(watched, event);
}

void TFrmBaseGridCol::toggleDesignMode()
{
    m_design = !m_design;
    applyMode();
}

void TFrmBaseGridCol::applyMode()
{
    // Assumes the grid's columns still match kColumns one to one and in the same order.
    for (int column = 0; column < m_grid->columnCount(); ++column) {
        DataGridColumn setting = m_grid->column(column);
        setting.visible = !kColumns[column].designOnly || m_design;
        // FileTitle can be edited only in design mode.
        if (setting.field == u"FileTitle")
            setting.readOnly = !m_design;
        m_grid->setColumn(column, setting);
    }
    m_navigator->setVisible(m_design);
    m_pages->setTabVisible(m_pages->indexOf(m_controlPage), m_design);
    if (m_design)
        m_rows.setFilter({});
    else
        m_rows.setFilter([](const RowView& row) { return row.field(QStringLiteral("isEdit")).asBoolean(); });
}

void TFrmBaseGridCol::setNewRowDefaults()
{
    // A new row belongs to the shown key, with DataType 1 and isEdit off, so the filtered view
    // does not list it.
    m_rows.field(QStringLiteral("TableName")).setAsString(m_tableName);
    m_rows.field(QStringLiteral("DataType")).setAsInteger(1);
    m_rows.field(QStringLiteral("isEdit")).setAsBoolean(false);
}

void TFrmBaseGridCol::checkSum(int field)
{
    // m_sumGuard keeps the reset below from running this check again through fieldChanged; changes
    // of other fields pass through.
    if (m_sumGuard || field != m_rows.fieldIndex(QStringLiteral("isSum")))
        return;
    // Any change of isSum on a numeric row sets isFooter. For any other type the notice is shown
    // and isSum is set false, even when the change itself was clearing it.
    if (m_rows.field(QStringLiteral("DataType")).asInteger() == NumericDataType) {
        m_rows.field(QStringLiteral("isFooter")).setAsBoolean(true);
        return;
    }
    m_session.prompter().inform(NoticeCaption, NotNumericText);
    m_sumGuard = true;
    m_rows.field(QStringLiteral("isSum")).setAsBoolean(false);
    m_sumGuard = false;
}

void TFrmBaseGridCol::save()
{
    // A count above zero from applyUpdates counts as failure; the window stays open with its
    // changes kept.
    if (m_rows.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    // m_saved tells the caller that settings were written; FormShow clears it again.
    m_saved = true;
    accept();
}

void TFrmBaseGridCol::importSettings()
{
    const QString source = m_importKey->text().trimmed();
    if (source.isEmpty())
        return;
    ClientDataset sourceRows;
    sourceRows.setConnection(m_local.get());
    sourceRows.open(SelectRows, {source});
    // Answers the one source row whose FileName matches, ignoring case; no match or more than one
    // gives nothing, and such rows are left as they are.
    const auto matchOf = [&sourceRows](const QString& fileName) -> std::optional<int> {
        std::optional<int> match;
        for (int row = 0; row < sourceRows.recordCount(); ++row) {
            if (sourceRows.row(row).field(QStringLiteral("FileName")).asString().compare(fileName, Qt::CaseInsensitive) != 0)
                continue;
            if (match)
                return std::nullopt;
            match = row;
        }
        return match;
    };
    // From the last listed row back: a row that stops being listed takes no other row's place.
    for (int row = m_rows.recordCount() - 1; row >= 0; --row) {
        // moveTo makes the row current, so field, edit and post act on it.
        m_rows.moveTo(row);
        const std::optional<int> match = matchOf(m_rows.field(QStringLiteral("FileName")).asString());
        if (!match)
            continue;
        m_rows.edit();
        // Only kImportedFields are copied; UserTitle and the money, footer, sum and count flags
        // keep this key's values.
        for (const char* field : kImportedFields)
            m_rows.field(name(field)).setValue(sourceRows.row(*match).field(name(field)).value());
        m_rows.post();
    }
    // The import is written at once, while edits made in the grid wait for save.
    if (m_rows.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    m_session.prompter().inform(NoticeCaption, ImportDoneText);
}

} // namespace kv
