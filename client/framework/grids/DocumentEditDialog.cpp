/*
 * Edits the rows of one document number through a grid and a subclass's entry controls, all held
 * in one ClientDataset read by number and saved in a single applyUpdates. Dataset signals drive
 * the view: a new record gets its number, date, branch and defaults, a scroll copies the row into
 * the controls, and each field change refreshes the keys shown above. m_filling marks code filling
 * controls, so nothing done then counts as typing, while m_entryBegun records real input and
 * decides whether a new row is posted or dropped.
 */
#include "framework/grids/DocumentEditDialog.h"

#include "framework/widgets/Captions.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/session/PrintRequest.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/PatternParts.h"
#include "framework/lookup/LookupComboBox.h"
#include "remote/Protocol.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString AutIdField = QStringLiteral("Aut_ID");

} // namespace

DocumentEditDialog::DocumentEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_config(std::move(config))
{
    // Prepared here, before buildWindow hands the dataset to the grid.
    prepareDataset(m_rows, QStringLiteral("TCD"), m_config.provider, dm);
    buildWindow();
    connect(&m_rows, &ClientDataset::newRecord, this, &DocumentEditDialog::fillNewRow);
    connect(&m_rows, &ClientDataset::afterScroll, this, &DocumentEditDialog::followRow);
    connect(&m_rows, &ClientDataset::fieldChanged, this, &DocumentEditDialog::showKeyFields);
    // The grid asks before the cursor moves: a new row is first posted or dropped by leaveNewRow,
    // and the row count is read after that, so a target index past the rows left is refused.
    m_grid->setRowChangeGuard([this](int row) { return leaveNewRow() && row < m_rows.recordCount(); });
    connect(ctrlEnter(), &QAction::triggered, this, &DocumentEditDialog::ok);
    connect(ctrlP(), &QAction::triggered, this, &DocumentEditDialog::print);
    connect(CtrlN(), &QAction::triggered, this, &DocumentEditDialog::addSaveNew);
}

void DocumentEditDialog::buildWindow()
{
    auto* keys = new QHBoxLayout;
    const auto addKey = [&](const char* labelName, const QString& label, QWidget* field) {
        auto* title = named(new QLabel(label, this), labelName);
        keys->addWidget(title);
        keys->addWidget(field);
        m_ownComponents << title;
    };
    m_shownNumber = named(new QLineEdit(this), "DBEditNo");
    m_shownNumber->setReadOnly(true);
    m_date = named(new DateEdit(this), "DBEditDate");
    m_branch = named(new QComboBox(this), "DBEditBranch");
    const QString branchKind = typeKindName(m_session, schema::TypeKind::Branch);
    markCombo(*m_branch, TypeComboTag, branchKind);
    m_branch->setToolTip(branchKind);
    m_branch->setMinimumContentsLength(8);
    addKey("LabelNo", QStringLiteral("单号"), m_shownNumber);
    addKey("LabelDate", QStringLiteral("日期"), m_date);
    addKey("LabelBranch", QStringLiteral("分店"), m_branch);
    // The number is always bound; the date and branch only when the configuration names their
    // fields.
    m_keyBindings.bind(m_shownNumber, m_config.numberField);
    if (!m_config.dateField.isEmpty())
        m_keyBindings.bind(m_date, m_config.dateField);
    if (!m_config.branchField.isEmpty())
        m_keyBindings.bind(m_branch, m_config.branchField);
    watchEntry(m_date);
    watchEntry(m_branch);
    m_keepNumber = named(new QCheckBox(QStringLiteral("保留单号"), this), "CBKeepNo");
    // Ticked by default: after 添加保存并新增 the next row reuses the posted row's number.
    m_keepNumber->setChecked(true);
    keys->addWidget(m_keepNumber);
    keys->addStretch();
    m_ownComponents << m_keepNumber;

    m_entryPanel = named(new QWidget(this), "EntryPanel");
    m_grid = named(new DataGrid(this), "Grid");
    m_grid->setColumns(m_config.columns);
    m_grid->setDataset(&m_rows);
    buildGridMenu();

    const auto button = [&](const char* name, const QString& text, void (DocumentEditDialog::*command)()) {
        QPushButton* created = namedButton(name, text, this);
        connect(created, &QPushButton::clicked, this, command);
        m_ownComponents << created;
        return created;
    };
    QPushButton* const left[] = {
        button("sbtAdd", QStringLiteral("添加保存"), &DocumentEditDialog::addSave),
        button("sbtAddNew", QStringLiteral("添加保存并新增"), &DocumentEditDialog::addSaveNew),
        button("sptDelete", QStringLiteral("删除"), &DocumentEditDialog::deleteRow)};
    QPushButton* const right[] = {button("sbtField", QStringLiteral("显示列"), &DocumentEditDialog::editColumns),
                                  button("sptEdit", QStringLiteral("打印"), &DocumentEditDialog::print)};
    DialogButtons buttons(*this, [this] { ok(); }, {"sptOK", QStringLiteral("确定")},
                          {"sptClose", QStringLiteral("关闭")});
    m_ownComponents << buttons.ok() << buttons.close();
    for (QPushButton* tool : left)
        buttons.addLeft(tool);
    for (QPushButton* tool : right)
        buttons.addBeforeOk(tool);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(m_entryPanel);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons.row());
    resize(900, 600);
}

void DocumentEditDialog::buildGridMenu()
{
    m_gridMenu = named(new QMenu(QStringLiteral("表格菜单"), this), "GridPM");
    const auto add = [this](const char* name, const QString& text, void (DocumentEditDialog::*command)()) {
        QAction* action = m_gridMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, command);
    };
    add("pmField", QStringLiteral("编辑显示列"), &DocumentEditDialog::editColumns);
    add("pmNew", QStringLiteral("新增"), &DocumentEditDialog::addSaveNew);
    add("pmDelete", QStringLiteral("删除"), &DocumentEditDialog::deleteRow);
    popUpOnRightClick(*m_grid, *m_gridMenu);
    m_ownComponents << m_gridMenu;
}

void DocumentEditDialog::addEntryControl(QWidget* control)
{
    m_entryControls << control;
    watchEntry(control);
}

void DocumentEditDialog::watchEntry(QWidget* control)
{
    // Only what the user does counts: most signals below are not sent for changes made in code,
    // and those of spin and date boxes, which are, count only outside filling the controls.
    const auto begun = [this] {
        if (!m_filling)
            m_entryBegun = true;
    };
    if (auto* line = qobject_cast<QLineEdit*>(control))
        connect(line, &QLineEdit::textEdited, this, begun);
    else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, &QComboBox::activated, this, begun);
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, begun);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::clicked, this, begun);
    else if (auto* lookup = qobject_cast<LookupComboBox*>(control))
        connect(lookup, &LookupComboBox::changed, this, begun);
    else if (auto* number = qobject_cast<QSpinBox*>(control))
        connect(number, &QSpinBox::valueChanged, this, begun);
    else if (auto* amount = qobject_cast<QDoubleSpinBox*>(control))
        connect(amount, &QDoubleSpinBox::valueChanged, this, begun);
    else if (auto* moment = qobject_cast<QDateTimeEdit*>(control))
        connect(moment, &QDateTimeEdit::dateTimeChanged, this, begun);
}

QString DocumentEditDialog::printTemplateNumber() const
{
    // A command tag of 12 gives "88" + "12", read as the number 8812 and written back as "8812".
    return QString::number((QStringLiteral("88") + QString::number(property(CommandTagProperty).toInt())).toLongLong());
}

// ---- opening ----------------------------------------------------------------------------------------

void DocumentEditDialog::FormShow()
{
    // Captions are settled before the base show, the rows are read before the saved grid layout is
    // applied, and the document is shown last.
    ensureDefaultCaptions(m_session, *this, m_ownComponents);
    TFrmBase::FormShow();
    openRows();
    m_session.ApplyGridSettings(*m_grid, objectName());
    showDocument();
}

void DocumentEditDialog::openRows()
{
    QString statement = QStringLiteral("Select * from ") + m_config.table + QStringLiteral(" where ")
                        + m_config.numberField + QStringLiteral("=?");
    // The number is a bound value; the kind becomes a second condition only when both kindField
    // and a kind to open are set.
    QVariantList values{m_documentNo};
    if (!m_config.kindField.isEmpty() && !m_documentKind.isEmpty()) {
        statement += QStringLiteral(" and ") + m_config.kindField + QStringLiteral("=?");
        values << m_documentKind;
    }
    // Closing first lets the same dataset run the new statement after a save.
    m_rows.close();
    m_rows.open(statement, values);
}

void DocumentEditDialog::showDocument()
{
    reopenLookups();
    m_filling = false;
    m_entryBegun = false;
    // An existing document fills the controls from its current row without counting as entry; a
    // new or unknown number appends a row, which fillNewRow fills through the dataset's newRecord
    // signal.
    if (!m_documentNo.isEmpty() && !m_rows.isEmpty())
        runFilled([this] { rowToControls(); });
    else
        m_rows.append();
    showKeyFields();
}

void DocumentEditDialog::fillNewRow()
{
    // The number is kept only when 添加保存并新增 left one and 保留单号 is ticked; otherwise the session
    // issues a new bill number for numberKey in this table.
    const bool keep = !m_keptNumber.isEmpty() && m_keepNumber->isChecked();
    const QString number = keep ? m_keptNumber
                                : m_session.NewBillNo(m_config.numberKey, m_config.table, m_config.numberField);
    m_rows.field(m_config.numberField).setAsString(number);
    if (!m_config.dateField.isEmpty())
        m_rows.field(m_config.dateField).setAsDateTime(m_session.now().date().startOfDay());
    if (!m_config.branchField.isEmpty()) {
        // The session's branch wins; defaultBranch is asked only without one, and an empty answer
        // leaves the field unwritten.
        const QString branch = m_session.BranchID.isEmpty() ? defaultBranch() : m_session.BranchID;
        if (!branch.isEmpty())
            m_rows.field(m_config.branchField).setAsString(branch);
    }
    // Defaults run as filling, so a row nobody touched still counts as not begun and can be
    // dropped by leaveNewRow or ok.
    runFilled([this] { fillNewRowDefaults(); });
    if (!m_entryControls.isEmpty())
        m_entryControls.first()->setFocus();
}

QString DocumentEditDialog::defaultBranch() const
{
    return m_branch->count() > 0 ? m_branch->itemText(0) : QString();
}

void DocumentEditDialog::followRow()
{
    // Scrolls caused while code is filling, such as the append in addSaveNew, are left to that
    // code; an empty dataset has no row to show.
    if (m_filling || m_rows.isEmpty())
        return;
    runFilled([this] { rowToControls(); });
    m_entryBegun = false;
    showKeyFields();
}

void DocumentEditDialog::runFilled(const std::function<void()>& work)
{
    // The previous value is restored rather than cleared, so a nested runFilled does not end the
    // outer one's filling early.
    const bool before = m_filling;
    m_filling = true;
    work();
    m_filling = before;
}

void DocumentEditDialog::showKeyFields()
{
    // Also the handler of fieldChanged, so it runs on every field write; nothing happens before
    // the rows are open.
    if (m_rows.isOpen() && !m_storingKeys)
        runFilled([this] { m_keyBindings.show(m_rows); });
}

// ---- saving -------------------------------------------------------------------------------------------

bool DocumentEditDialog::validateAndPost()
{
    // A configured date field needs a real date: an empty box or a day that does not exist gives
    // message 9290 and focuses the date box.
    if (!m_config.dateField.isEmpty() && !m_date->date().isValid())
        return refuse("9290", m_date);
    if (!validateControls())
        return false;
    // With no rows the entry becomes a new row; a browsed row is put into Edit, and a row already
    // inserting or editing is written as it is.
    if (m_rows.isEmpty())
        m_rows.append();
    else if (m_rows.state() == ClientDataset::State::Browse)
        m_rows.edit();
    // Each value written shows the key fields again: none may be shown before all are stored.
    {
        m_storingKeys = true;
        const auto stored = qScopeGuard([this] { m_storingKeys = false; });
        m_keyBindings.store(m_rows);
    }
    // Keys first, then the subclass's controls, then the operator name, and computeDerived last so
    // derived values see everything written before them.
    controlsToRow();
    if (!m_config.operatorField.isEmpty())
        m_rows.field(m_config.operatorField).setAsString(m_session.UserName);
    computeDerived();
    m_rows.post();
    // Once posted, the entry counts as not begun, and the key fields, held back while they were
    // stored, are shown from the posted row.
    m_entryBegun = false;
    showKeyFields();
    return true;
}

bool DocumentEditDialog::refuse(const char* code, QWidget* control)
{
    m_session.ShowMessageCode(QLatin1String(code));
    control->setFocus();
    return false;
}

// The dataset would post a new row the cursor leaves, with nothing but its number, date and branch:
// one nobody began is dropped instead, one begun is posted as "添加保存" posts it, and one its checks
// refuse keeps the cursor.
bool DocumentEditDialog::leaveNewRow()
{
    if (m_filling || m_rows.state() != ClientDataset::State::Insert)
        return true;
    if (m_entryBegun)
        return validateAndPost();
    m_rows.cancel();
    return true;
}

void DocumentEditDialog::addSave()
{
    validateAndPost();
}

void DocumentEditDialog::addSaveNew()
{
    if (!validateAndPost())
        return;
    runFilled([this] {
        // Read from the posted row before appending, so the next row can reuse its number.
        m_keptNumber = m_rows.field(m_config.numberField).asString();
        keepForNextRow();
        // The append and clearControls run as filling, so followRow ignores any scroll they cause
        // and nothing marks the new row begun.
        m_rows.append();
        clearControls();
    });
    m_entryBegun = false;
    showKeyFields();
}

void DocumentEditDialog::ok()
{
    // A row started by "添加保存并新增" and left untouched is no entry; a shown row nobody changed
    // needs no posting.
    if (m_rows.state() == ClientDataset::State::Insert && !m_entryBegun)
        m_rows.cancel();
    else if (m_entryBegun && !validateAndPost())
        return;
    // Nothing added, changed or deleted since the last read: no apply and no message.
    if (!m_rows.hasChanges())
        return;
    // With every row gone the document is reopened by the number last kept.
    const QString number = m_rows.isEmpty() ? m_keptNumber : m_rows.field(m_config.numberField).asString();
    if (m_unansweredApply) {
        const UnansweredApply earlier = *std::exchange(m_unansweredApply, std::nullopt);
        // Rows added or taken away under its numbers since: the apply was carried out, and
        // applying again would save its new rows a second time. The document is read back as
        // stored; what was changed after that apply was not saved, and is said so.
        if (storedRows(earlier.numbers) != earlier.storedBefore) {
            // Rows unchanged since the lost apply give 1029; any value edited since gives 1030.
            showSaved(number, shownValues() == earlier.sent ? QStringLiteral("1029") : QStringLiteral("1030"));
            return;
        }
    }
    // Counted before the apply over every number in use, so a lost answer can later be judged by
    // whether this count moved.
    const QVariantList numbers = numbersOfRows();
    const int storedBefore = storedRows(numbers);
    int errors = 0;
    try {
        // Answers the count of failed updates, checked below.
        errors = m_rows.applyUpdates(0);
    } catch (const remote::RemoteError& error) {
        // Only a connection lost during the call leaves the outcome unknown and is remembered;
        // every error is still passed on.
        if (error.kind() == remote::ErrorKind::ConnectionLostDuringCall)
            m_unansweredApply = UnansweredApply{numbers, storedBefore, shownValues()};
        throw;
    }
    // On failures the document is not reopened, so the rows stay as shown.
    if (errors > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    showSaved(number, QStringLiteral("1029"));
}

void DocumentEditDialog::showSaved(const QString& number, const QString& messageCode)
{
    m_session.ShowMessageCode(messageCode);
    m_documentNo = number;
    m_documentKind.clear();
    openRows();
    showDocument();
}

QVariantList DocumentEditDialog::numbersOfRows() const
{
    QSet<QString> numbers;
    // A set, so three rows all numbered N yield {N}; rows added with 保留单号 unticked add their own
    // numbers.
    if (!m_documentNo.isEmpty())
        numbers.insert(m_documentNo);
    for (int row = 0; row < m_rows.recordCount(); ++row)
        numbers.insert(m_rows.row(row).field(m_config.numberField).asString());
    QVariantList values;
    for (const QString& number : std::as_const(numbers))
        values << number;
    return values;
}

QVariantList DocumentEditDialog::shownValues() const
{
    QVariantList values;
    for (int row = 0; row < m_rows.recordCount(); ++row) {
        const RowView shown = m_rows.row(row);
        for (int field = 0; field < m_rows.fieldCount(); ++field)
            values << shown.field(field).value();
    }
    return values;
}

int DocumentEditDialog::storedRows(const QVariantList& numbers)
{
    if (numbers.isEmpty())
        return 0;
    // A separate dataset on the same connection and provider, so m_rows and its pending changes
    // are left alone.
    ClientDataset stored;
    stored.setConnection(m_rows.connection());
    stored.setProviderName(m_config.provider);
    // One placeholder per number: two numbers give in (?,?).
    stored.open(QStringLiteral("select count(*) as Stored from %1 where %2 in (%3)")
                    .arg(m_config.table, m_config.numberField, QStringList(numbers.size(), QStringLiteral("?")).join(u',')),
                numbers);
    return int(stored.field(QStringLiteral("Stored")).asInteger());
}

void DocumentEditDialog::deleteRow()
{
    // Only rows that came from the server; the deletion reaches it with the next "Ok".
    if (!m_rows.isOpen() || m_rows.isEmpty() || m_rows.state() == ClientDataset::State::Insert
        || m_rows.field(AutIdField).isNull())
        return;
    m_rows.deleteRecord();
}

void DocumentEditDialog::print()
{
    PrintRequest request;
    request.templateNumber = printTemplateNumber();
    request.sourceWindow = this;
    request.datasets = {PrintDataset{m_rows.objectName(), &m_rows}};
    // Controls stay disabled while printing and are enabled again on both the normal and the
    // exception path; the exception is passed on.
    m_rows.disableControls();
    try {
        m_session.PrintWithTemplate(request);
    } catch (...) {
        m_rows.enableControls();
        throw;
    }
    m_rows.enableControls();
}

void DocumentEditDialog::editColumns()
{
    if (m_session.EditGridColumns(objectName()))
        m_session.ApplyGridSettings(*m_grid, objectName());
}

void DocumentEditDialog::done(int result)
{
    // The grid's layout is saved under the dialog's object name, the name FormShow and editColumns
    // read it back by, before the base class closes.
    m_session.SaveGridSettings(*m_grid, objectName());
    TFrmBase::done(result);
}

} // namespace kv
