/*
 * Manages operators of B_User and their command and report rights in one window with four tabs.
 * Four datasets share the workstation's connection. Moving in the operator dataset fires
 * afterScroll, and showCurrentOperator then enables the controls and reopens both rights datasets
 * for that operator. The editor tab and the command list tab start hidden: the editor appears for
 * new or edit and closes after a save or a move, while Ctrl+F2 toggles the command list. Unsaved
 * rights changes are confirmed before moving to another operator and before closing.
 */
#include "framework/operators/URight.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/CheckBoxTableModel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/operators/OperatorRights.h"
#include "framework/operators/Operators.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/ColumnEditorMenu.h"
#include "framework/grids/DataGrid.h"
#include "scramble/Scramble.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {

namespace {

// Field names of B_User that this window reads and writes.
const QString AutId = QStringLiteral("Aut_ID");
const QString Code = QStringLiteral("U_ID");
const QString Name = QStringLiteral("U_Name");
const QString Password = QStringLiteral("U_PWD");
const QString IsSys = QStringLiteral("isSys");

// Grid for the rights and command lists: one whole row selected at a time, last column stretched.
QTableView* makeGrid(const char* name, QAbstractItemModel* model, QWidget* parent)
{
    auto* grid = named(new QTableView(parent), name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(24);
    return grid;
}

// Number and name are always read-only; only isUse follows editable, which is true only for a
// stored operator who is not a system operator.
QList<DatasetColumn> rightColumns(const char* numberField, const char* nameField, bool editable)
{
    return {{QString::fromLatin1(numberField), QStringLiteral("编号"), false},
            {QString::fromLatin1(nameField), QStringLiteral("名称"), false},
            {QStringLiteral("isUse"), QStringLiteral("使用"), editable}};
}

void setIfDifferent(ClientDataset& rows, const QString& field, const QString& value)
{
    // A null field is always written, even when the value equals what asString returns for it; an
    // equal non-null value is left alone.
    if (rows.field(field).isNull() || rows.field(field).asString() != value)
        rows.field(field).setAsString(value);
}

} // namespace

TFrmRight::TFrmRight(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmRight"));
    setWindowTitle(QStringLiteral("操作员管理"));
    m_operators.setObjectName(QStringLiteral("CDS_User"));
    // Each dataset has its own provider name, and the loop below puts all four on the same
    // connection.
    m_operators.setProviderName(QStringLiteral("DPSQL1"));
    m_commands.setObjectName(QStringLiteral("CDS_Model"));
    m_commands.setProviderName(QStringLiteral("DPSQL3"));
    m_commandRights.setObjectName(QStringLiteral("CDS_Right"));
    m_commandRights.setProviderName(QStringLiteral("DPSQL4"));
    m_reportRights.setObjectName(QStringLiteral("CDS_RPRight"));
    m_reportRights.setProviderName(QStringLiteral("DPSQL5"));
    for (ClientDataset* rows : {&m_operators, &m_commands, &m_commandRights, &m_reportRights})
        rows->setConnection(&dm.SocketCon());

    buildPages();
    buildButtons();
    auto* toggle = new QAction(this);
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    // The shortcut works only while focus is inside this window.
    toggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(toggle);
    connect(toggle, &QAction::triggered, this, &TFrmRight::toggleCommandListPage);
    // Every move in the operator list refreshes the buttons and the rights grids.
    connect(&m_operators, &ClientDataset::afterScroll, this, &TFrmRight::showCurrentOperator);
    resize(760, 520);
}

// ---- building -------------------------------------------------------------------------------------

void TFrmRight::buildPages()
{
    // Tab order matters: index 0 is the operator list, which FormShow and closeEditor return to.
    m_pages = named(new QTabWidget(this), "bsSkinPageControl1");
    m_pages->addTab(buildOperatorPage(), QStringLiteral("操作员列表"));
    m_rightsPage = buildRightsPage();
    m_pages->addTab(m_rightsPage, QStringLiteral("权限设置"));
    m_editorPage = buildEditorPage();
    m_pages->addTab(m_editorPage, QStringLiteral("操作员资料"));
    m_commandListPage = buildCommandListPage();
    m_pages->addTab(m_commandListPage, QStringLiteral("模块设置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
}

QWidget* TFrmRight::buildOperatorPage()
{
    auto* page = named(new QWidget, "bsSkinTabSheet1");
    // The operator list follows the workstation's grid settings of this window, and another
    // operator is chosen only when unsaved rights may be dropped.
    m_operatorGrid = named(new DataGrid(page), "UserGrid");
    m_operatorGrid->setColumns({{Code, QStringLiteral("编号"), 100}, {Name, QStringLiteral("姓名"), 200}});
    m_operatorGrid->setDataset(&m_operators);
    // The guard returning false keeps the grid on its current operator.
    m_operatorGrid->setRowChangeGuard([this](int) { return mayDropRightChanges(); });
    addColumnEditorMenu(*m_operatorGrid, m_session, objectName());
    (new QVBoxLayout(page))->addWidget(m_operatorGrid);
    return page;
}

QWidget* TFrmRight::buildRightsPage()
{
    auto* page = named(new QWidget, "bsSkinTabSheet2");
    m_commandRightModel = new CheckBoxTableModel(&m_commandRights, this);
    m_reportRightModel = new CheckBoxTableModel(&m_reportRights, this);
    m_commandRightGrid = makeGrid("RightGrid", m_commandRightModel, page);
    m_reportRightGrid = makeGrid("RPRightGrid", m_reportRightModel, page);
    // A click in a rights grid moves that dataset's current row.
    connectGrid(m_commandRightGrid, m_commandRights);
    connectGrid(m_reportRightGrid, m_reportRights);

    auto* commandBox = named(new QGroupBox(QStringLiteral("功能权限"), page), "GroupBox1");
    (new QVBoxLayout(commandBox))->addWidget(m_commandRightGrid);
    auto* reportBox = named(new QGroupBox(QStringLiteral("报表权限"), page), "GroupBox2");
    (new QVBoxLayout(reportBox))->addWidget(m_reportRightGrid);
    // The save-rights panel is enabled only for stored operators who are not system operators.
    m_rightButtons = named(new QWidget(page), "RightPanel");
    QPushButton* save = namedButton("btnSaveRight", QStringLiteral("授权保存"), m_rightButtons);
    auto* buttons = new QHBoxLayout(m_rightButtons);
    buttons->addStretch();
    buttons->addWidget(save);
    connect(save, &QPushButton::clicked, this, &TFrmRight::saveRights);

    auto* grids = new QHBoxLayout;
    grids->addWidget(commandBox);
    grids->addWidget(reportBox);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grids);
    layout->addWidget(m_rightButtons);
    return page;
}

QWidget* TFrmRight::buildEditorPage()
{
    auto* page = named(new QWidget, "bsSkinTabSheet3");
    m_code = named(new QLineEdit(page), "edtU_ID");
    // The code is limited to 10 characters and the name to 50.
    boundText(*m_code, 10, QStringLiteral("编号"));
    m_name = named(new QLineEdit(page), "edtU_Name");
    boundText(*m_name, 50, QStringLiteral("姓名"));
    m_password = named(new QLineEdit(page), "edtPWD");
    m_password->setEchoMode(QLineEdit::Password);
    m_repeated = named(new QLineEdit(page), "edtPWD2");
    m_repeated->setEchoMode(QLineEdit::Password);

    auto* fields = new QFormLayout;
    fields->addRow(named(new QLabel(QStringLiteral("编号"), page), "Label1"), m_code);
    fields->addRow(named(new QLabel(QStringLiteral("姓名"), page), "Label2"), m_name);
    // A new operator's first password is chosen by whoever creates the operator: no password
    // is built into the program.
    m_passwordFields = new QWidget(page);
    // Shown only while creating an operator; editing an existing one never changes its password
    // here.
    auto* passwordLayout = new QFormLayout(m_passwordFields);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->addRow(named(new QLabel(QStringLiteral("初始口令"), m_passwordFields), "Label3"), m_password);
    passwordLayout->addRow(named(new QLabel(QStringLiteral("确认口令"), m_passwordFields), "Label4"), m_repeated);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addWidget(m_passwordFields);
    layout->addStretch();
    return page;
}

QWidget* TFrmRight::buildCommandListPage()
{
    auto* page = named(new QWidget, "bsSkinTabSheet4");
    // All four command columns can be edited in place.
    m_commandModel = new DatasetTableModel(&m_commands, this);
    m_commandModel->setColumns({{QStringLiteral("M_ID"), QStringLiteral("编号"), true},
                                {QStringLiteral("MType"), QStringLiteral("类别"), true},
                                {QStringLiteral("MName"), QStringLiteral("模块名称"), true},
                                {QStringLiteral("MTag"), QStringLiteral("命令号"), true}});
    m_commandGrid = makeGrid("ModelGrid", m_commandModel, page);
    connectGrid(m_commandGrid, m_commands);
    QPushButton* add = namedButton("btnAddModel", QStringLiteral("增加模块"), page);
    QPushButton* remove = namedButton("btnDeleteModel", QStringLiteral("删除模块"), page);
    QPushButton* save = namedButton("btnSaveModel", QStringLiteral("保存模块"), page);
    QPushButton* rebuild = namedButton("btnRebuild", QStringLiteral("重建所有权限"), page);
    // Add and delete change only the local dataset; nothing reaches the database until the save
    // button is pressed.
    connect(add, &QPushButton::clicked, this, [this] { m_commands.append(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (!m_commands.isEmpty())
            m_commands.deleteRecord();
    });
    connect(save, &QPushButton::clicked, this, &TFrmRight::saveCommandList);
    connect(rebuild, &QPushButton::clicked, this, &TFrmRight::rebuildRights);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, remove, save})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(rebuild);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_commandGrid);
    layout->addLayout(buttons);
    return page;
}

// Runs after buildPages, because it appends to the QVBoxLayout that buildPages set on the window.
void TFrmRight::buildButtons()
{
    QPushButton* add = namedButton("btnNew", QStringLiteral("新增"), this);
    m_edit = namedButton("btnEdit", QStringLiteral("修改"), this);
    m_delete = namedButton("btnDelete", QStringLiteral("删除"), this);
    QPushButton* ok = namedButton("btnOK", QStringLiteral("保存"), this);
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), this);
    connect(add, &QPushButton::clicked, this, &TFrmRight::newOperator);
    connect(m_edit, &QPushButton::clicked, this, &TFrmRight::editOperator);
    connect(m_delete, &QPushButton::clicked, this, &TFrmRight::deleteOperator);
    connect(ok, &QPushButton::clicked, this, &TFrmRight::saveOperator);
    // Connecting to QDialog::reject still calls this class's override, so closing asks about
    // unsaved rights.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, m_edit, m_delete, ok})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close);
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
}

void TFrmRight::connectGrid(QTableView* grid, ClientDataset& rows)
{
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, &rows,
            [&rows](const QModelIndex& current) {
                const int row = current.row();
                // The row is checked against the open dataset's range, and a row that is already
                // current causes no move, so reselecting it does nothing.
                if (rows.isOpen() && row >= 0 && row < rows.recordCount() && row != rows.currentRow())
                    rows.moveTo(row);
            });
}

// ---- opening and selecting ------------------------------------------------------------------------

bool TFrmRight::mayDropRightChanges()
{
    // Without changes in either rights dataset the answer is yes at once; otherwise the user's
    // answer to the question is returned.
    if (!m_commandRights.hasChanges() && !m_reportRights.hasChanges())
        return true;
    return m_session.ShowMessageCode(QStringLiteral("9220"), true);
}

void TFrmRight::reject()
{
    if (mayDropRightChanges())
        TFrmBase::reject();
}

void TFrmRight::FormShow()
{
    TFrmBase::FormShow();
    // Fixed start: command list opened, list tab selected, editor and command list tabs hidden.
    m_commands.open(QStringLiteral("select * from S_Model order by M_ID"));
    m_pages->setCurrentIndex(0);
    setPageShown(m_editorPage, false);
    setPageShown(m_commandListPage, false);
    // Missing rights rows are added before the operators open, so the first operator's rights
    // already include them.
    addMissingRights(m_dm.SocketCon());
    openOperators();
    m_session.ApplyGridSettings(*m_operatorGrid, objectName());
}

void TFrmRight::openOperators(std::optional<qint64> selectAutId)
{
    // Reopening drops the previous position; locate restores the wanted operator when an Aut_ID is
    // given, and the refresh follows for whichever row is then current.
    m_operators.open(QStringLiteral("select * from B_User"));
    if (selectAutId)
        m_operators.locate(AutId, *selectAutId);
    showCurrentOperator();
}

bool TFrmRight::currentIsSystemOperator() const
{
    // False while the dataset is closed.
    return m_operators.isOpen() && m_operators.field(IsSys).asBoolean();
}

bool TFrmRight::currentIsStored() const
{
    // A row being inserted, or one whose Aut_ID is still null, counts as not stored and gets no
    // rights or edit and delete buttons.
    return m_operators.isOpen() && m_operators.state() != ClientDataset::State::Insert
        && !m_operators.field(AutId).isNull();
}

void TFrmRight::showCurrentOperator()
{
    // Moving to another operator ends the editing of the one before, a failed save included.
    if (m_editing != Editing::None && m_operators.state() == ClientDataset::State::Browse) {
        closeEditor();
        if (m_operators.hasChanges())
            m_operators.cancelUpdates();
    }
    const bool system = currentIsSystemOperator();
    const bool stored = currentIsStored();
    // A system operator's row cannot be edited on the editor tab.
    m_editorPage->setEnabled(!system);
    m_rightButtons->setEnabled(stored && !system);
    m_edit->setEnabled(stored && !system);
    m_delete->setEnabled(stored && !system);
    // A row that is not stored opens the rights with 0 and read-only columns.
    loadRights(stored ? m_operators.field(AutId).asInteger() : 0, stored && !system);
    if (m_operators.currentRow() >= 0)
        m_operatorGrid->view()->selectRow(m_operators.currentRow());
}

void TFrmRight::loadRights(qint64 operatorAutId, bool editable)
{
    // Both rights datasets are reopened before setColumns, which sets whether isUse is editable.
    m_commandRights.open(QStringLiteral("select * from B_UserRight where UserAut_ID=?"), {operatorAutId});
    m_reportRights.open(QStringLiteral("select * from B_UserRPRight where UserAut_ID=?"), {operatorAutId});
    m_commandRightModel->setColumns(rightColumns("M_ID", "MName", editable));
    m_reportRightModel->setColumns(rightColumns("RID", "RName", editable));
}

// ---- pages ----------------------------------------------------------------------------------------------

void TFrmRight::setPageShown(QWidget* page, bool shown)
{
    m_pages->setTabVisible(m_pages->indexOf(page), shown);
}

bool TFrmRight::isEditorShown() const
{
    return m_pages->isTabVisible(m_pages->indexOf(m_editorPage));
}

bool TFrmRight::isCommandListShown() const
{
    return m_pages->isTabVisible(m_pages->indexOf(m_commandListPage));
}

void TFrmRight::toggleCommandListPage()
{
    setPageShown(m_commandListPage, !isCommandListShown());
}

void TFrmRight::showEditor(Editing editing)
{
    m_editing = editing;
    // A new operator starts empty; an existing one shows the current row's values.
    m_code->setText(editing == Editing::New ? QString() : m_operators.field(Code).asString());
    m_name->setText(editing == Editing::New ? QString() : m_operators.field(Name).asString());
    m_password->clear();
    m_repeated->clear();
    // The password fields appear only for a new operator.
    m_passwordFields->setVisible(editing == Editing::New);
    setPageShown(m_editorPage, true);
    m_pages->setCurrentWidget(m_editorPage);
    m_code->setFocus();
}

void TFrmRight::closeEditor()
{
    m_editing = Editing::None;
    setPageShown(m_editorPage, false);
    m_pages->setCurrentIndex(0);
}

// ---- operators --------------------------------------------------------------------------------------------

void TFrmRight::abandonEditing()
{
    // Only one insert or edit is open at a time: any pending one is cancelled and its editor
    // closed before another starts.
    if (m_editing == Editing::None)
        return;
    m_operators.cancel();
    closeEditor();
}

void TFrmRight::newOperator()
{
    abandonEditing();
    m_operators.append();
    showEditor(Editing::New);
}

void TFrmRight::editOperator()
{
    abandonEditing();
    // Stored system operators and rows not yet stored cannot be edited.
    if (!currentIsStored() || currentIsSystemOperator())
        return;
    m_operators.edit();
    showEditor(Editing::Existing);
}

void TFrmRight::deleteOperator()
{
    if (!currentIsStored() || currentIsSystemOperator())
        return;
    // Nothing is deleted unless the question is answered yes.
    if (!m_session.ShowMessageCode(QStringLiteral("1034"), true))
        return;
    // Captured before the delete so the same operator can be found again if the delete fails and
    // the row comes back.
    const qint64 autId = m_operators.field(AutId).asInteger();
    if (!deleteOperatorWithRights(m_dm.SocketCon(), m_operators)) {
        m_operators.locate(AutId, autId);
        m_session.ShowMessageCode(QStringLiteral("1031"));
    }
    showCurrentOperator();
}

bool TFrmRight::checkEditor()
{
    // Checks run in order code, name, then, for a new operator only, a non-empty password and a
    // matching repeat; the first failure shows its message and focuses that field.
    if (m_code->text().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2001"));
        m_code->setFocus();
        return false;
    }
    if (m_name->text().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2002"));
        m_name->setFocus();
        return false;
    }
    if (m_editing != Editing::New)
        return true;
    if (m_password->text().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("9103"));
        m_password->setFocus();
        return false;
    }
    if (m_repeated->text() != m_password->text()) {
        m_session.ShowMessageCode(QStringLiteral("9104"));
        m_repeated->setFocus();
        return false;
    }
    return true;
}

// False when a typed value cannot be stored; the reason was shown.
bool TFrmRight::writeEditorToRow()
{
    std::optional<QString> scrambled;
    if (m_editing == Editing::New) {
        // Scrambled before the row is touched, so a password that cannot be stored leaves the row
        // unchanged.
        scrambled = scramblePassword(m_password->text());
        if (!scrambled) {
            m_session.ShowMessageCode(QStringLiteral("9105"));
            m_password->setFocus();
            return false;
        }
    }
    // After a failed save the row waits in the change log; it is edited again, not appended.
    if (m_operators.state() == ClientDataset::State::Browse)
        m_operators.edit();
    setIfDifferent(m_operators, Code, m_code->text());
    setIfDifferent(m_operators, Name, m_name->text());
    if (scrambled) {
        m_operators.field(Password).setAsString(*scrambled);
        // An operator created here is always an ordinary operator.
        m_operators.field(IsSys).setAsBoolean(false);
    }
    return true;
}

void TFrmRight::saveOperator()
{
    if (m_editing == Editing::None || !checkEditor())
        return;
    // Unchanged code and name save nothing, and the editor stays open.
    if (m_editing == Editing::Existing && m_code->text() == m_operators.field(Code).asString()
        && m_name->text() == m_operators.field(Name).asString())
        return;
    // The edited operator's own Aut_ID is excluded from the code check; a new one has none.
    const std::optional<qint64> self =
        m_editing == Editing::New ? std::nullopt : std::optional<qint64>(m_operators.field(AutId).asInteger());
    // Two operators with one code could never log in again.
    if (operatorCodeTaken(m_dm.SocketCon(), m_code->text(), self)) {
        m_session.ShowMessageCode(QStringLiteral("3001"));
        m_code->setFocus();
        return;
    }
    if (!writeEditorToRow())
        return;
    // On failure the row stays in the change log and the editor stays open, so the next save
    // retries it.
    if (m_operators.applyUpdates(0) != 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    // Read before the reopen below so the list can return to the saved operator.
    const qint64 saved = m_operators.field(AutId).asInteger();
    closeEditor();
    // Adds missing rights rows after the save, so a new operator gets them.
    addMissingRights(m_dm.SocketCon());
    m_session.ShowMessageCode(QStringLiteral("1029"));
    openOperators(saved);
}

// ---- rights ----------------------------------------------------------------------------------------------------

void TFrmRight::saveRights()
{
    // Nothing is sent for a system operator or when neither rights dataset has changes.
    if (currentIsSystemOperator() || (!m_commandRights.hasChanges() && !m_reportRights.hasChanges()))
        return;
    // Both rights datasets are saved in a single call.
    if (!saveRightsTogether(m_dm.SocketCon(), m_commandRights, m_reportRights)) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    m_session.ShowMessageCode(QStringLiteral("1029"));
}

void TFrmRight::saveCommandList()
{
    // Nothing is sent when the command list has no local changes.
    if (!m_commands.hasChanges())
        return;
    if (m_commands.applyUpdates(0) != 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    m_session.ShowMessageCode(QStringLiteral("1029"));
}

void TFrmRight::rebuildRights()
{
    // Every grant is lost, so it is asked first; the rebuild is one transaction, so a failure
    // leaves the rights as they were rather than leaving nobody any right.
    if (!m_session.ShowMessageCode(QStringLiteral("9102"), true))
        return;
    try {
        rebuildAllRights(m_dm.SocketCon());
    } catch (const remote::RemoteError& error) {
        // Only server errors are reported as a failed save; any other kind of error is passed on.
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    m_session.ShowMessageCode(QStringLiteral("3003"));
    // Reloads the current operator's rights from the rebuilt tables.
    showCurrentOperator();
}

} // namespace kv
