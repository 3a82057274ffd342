/*
 * Edits a voucher of a money journal on DocumentEditDialog, shaped by a JournalKind. buildEntry
 * creates a counterpart lookup only for the partner and member kinds, and a separate expense box
 * only for the income-and-expense kind. The overrides are the base dialog's hooks: rowToControls
 * fills the entry from the current line of TCD(), validateControls refuses an incomplete entry
 * with a message code, controlsToRow writes the entry back, computeDerived sets SMoney, and
 * clearControls empties the controls. The employee and counterpart lookups list the rows of two
 * datasets that reopenLookups reloads.
 */
#include "journals/JournalEditDialog.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/AmountEdit.h"
#include "framework/grids/FieldBindings.h"
#include "framework/grids/PatternParts.h"
#include "framework/lookup/LookupComboBox.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace kv {

namespace {

DocumentEditDialog::Config journalConfig(const JournalKind& kind)
{
    // All journals share IO_ID, IO_Date, the IOFD branch and Operator. Only the table, the number
    // key and the columns differ by kind.
    DocumentEditDialog::Config config;
    config.table = kind.table;
    config.numberField = QStringLiteral("IO_ID");
    config.numberKey = kind.numberKey;
    config.dateField = QStringLiteral("IO_Date");
    config.branchField = QStringLiteral("IOFD");
    config.operatorField = QStringLiteral("Operator");
    config.columns = journalColumns(kind, false);
    return config;
}

QVariant keyOf(const ClientDataset& rows, const QString& field)
{
    const FieldReader value = rows.field(field);
    // A null field gives an empty QVariant instead of value(), so a line with no employee or
    // counterpart passes no key to chooseListed.
    return value.isNull() ? QVariant() : value.value();
}

} // namespace

// journalConfig reads kind before m_kind takes it by move. Base classes are built before members,
// so this order holds.
JournalEditDialog::JournalEditDialog(TCanYinPublic& session, TDM& dm, JournalKind kind, QWidget* parent)
    : DocumentEditDialog(session, dm, journalConfig(kind), parent)
    , m_kind(std::move(kind))
{
    setObjectName(m_kind.editForm);
    setWindowTitle(m_kind.editTitle);
    // Both datasets are prepared before buildEntry, because the lookups keep their addresses as
    // list sources.
    prepareDataset(m_employees, QStringLiteral("CDEmp"), QStringLiteral("DPSQL"), dm);
    prepareDataset(m_counterparts, QStringLiteral("CDCounterpart"), QStringLiteral("DPSQL"), dm);
    buildEntry();
    bindKeys();
    resize(900, 560);
}

// ---- building ---------------------------------------------------------------------------------------

void JournalEditDialog::buildEntry()
{
    QWidget* panel = entryPanel();
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    // The label goes in the given column and the field in the next one, spanning span columns.
    const auto place = [&](const char* labelName, const QString& caption, QWidget* field, int row, int column,
                           int span = 1) {
        grid->addWidget(named(new QLabel(caption, panel), labelName), row, column);
        grid->addWidget(field, row, column + 1, 1, span);
    };
    // The lookup stores the key field and shows the list field. The member lookup passes two names
    // joined by ';' as its shown field.
    const auto lookup = [&](ClientDataset& list, const QString& key, const QString& shown, const char* name) {
        auto* box = named(new LookupComboBox(panel), name);
        box->setListSource(&list);
        box->setKeyField(key);
        box->setListField(shown);
        box->setMinimumWidth(160);
        return box;
    };
    const auto button = [&](const char* name, void (JournalEditDialog::*command)(), int row, int column) {
        QPushButton* created = namedButton(name, QStringLiteral("查找"), panel);
        connect(created, &QPushButton::clicked, this, command);
        grid->addWidget(created, row, column);
    };
    // The type lists are only tagged with TypeComboTag and the kind's name here. They are not
    // filled in this function.
    const auto typeList = [&](const char* name, schema::TypeKind typeKind) {
        auto* combo = named(new QComboBox(panel), name);
        const QString kindName = typeKindName(m_session, typeKind);
        markCombo(*combo, TypeComboTag, kindName);
        combo->setToolTip(kindName);
        combo->setMinimumContentsLength(8);
        return combo;
    };

    // The rows vary with the kind. A partner journal puts the counterpart on row 0, the lists on
    // 1, the amount on 2, and the employee and remark on 3. The income journal has no counterpart,
    // so the lists start on row 0.
    int row = 0;
    if (m_kind.counterpart == JournalCounterpart::Partner) {
        m_counterpart = lookup(m_counterparts, QStringLiteral("VCID"), QStringLiteral("VCName"), "lcbVC");
        place("LabelVC", QStringLiteral("往来单位"), m_counterpart, row, 0, 3);
        button("sbtFindVC", &JournalEditDialog::findCounterpart, row++, 4);
    } else if (m_kind.counterpart == JournalCounterpart::Member) {
        m_counterpart = lookup(m_counterparts, QStringLiteral("P_VIP"), QStringLiteral("P_VIP;VIPName"), "lcbVIP");
        place("LabelVIP", QStringLiteral("会员卡号"), m_counterpart, row, 0, 3);
        button("sbtFindVIP", &JournalEditDialog::findCounterpart, row++, 4);
    }

    m_payWay = typeList("cbIOWay", schema::TypeKind::PaymentWay);
    m_bank = typeList("cbIOBank", schema::TypeKind::Bank);
    m_content = typeList("cbIOContent", m_kind.contentKind);
    place("LabelWay", QStringLiteral("付款方式"), m_payWay, row, 0);
    place("LabelBank", QStringLiteral("银行"), m_bank, row, 2);
    // The content list's caption depends on the kind: the partner journal uses one caption and the
    // other journals use another.
    place("LabelContent",
          m_kind.counterpart == JournalCounterpart::Partner ? QStringLiteral("付款内容") : QStringLiteral("收支内容"),
          m_content, row++, 5);

    m_amount = named(new AmountEdit(panel), "edtAmount");
    // In the income-and-expense kind, m_amount is renamed and serves as the income box beside
    // m_expense. The other kinds keep one box, which rowToControls and controlsToRow map to OMoney
    // or IMoney.
    switch (m_kind.amounts) {
    case JournalAmounts::IncomeAndExpense:
        m_expense = named(new AmountEdit(panel), "edtOMoney");
        m_amount->setObjectName(QStringLiteral("edtIMoney"));
        place("LabelIMoney", QStringLiteral("收入金额"), m_amount, row, 0);
        place("LabelOMoney", QStringLiteral("支出金额"), m_expense, row++, 2);
        break;
    case JournalAmounts::ExpenseOnly:
        place("LabelAmount", QStringLiteral("付款金额"), m_amount, row++, 0);
        break;
    case JournalAmounts::IncomeOnly:
        place("LabelAmount", QStringLiteral("收款金额"), m_amount, row++, 0);
        break;
    }

    m_employee = lookup(m_employees, QStringLiteral("EID"), QStringLiteral("EName"), "lcbEmp");
    place("LabelEmp", QStringLiteral("经手人"), m_employee, row, 0, 2);
    button("sbtFindEmp", &JournalEditDialog::findEmployee, row, 3);
    m_remark = named(new QLineEdit(panel), "edtRemark");
    boundText(*m_remark, 50, QStringLiteral("备注"));
    place("LabelRemark", QStringLiteral("备注"), m_remark, row, 4, 4);
    // Column 7 lies inside the remark's span (columns 5 to 8), so spare width goes to the remark.
    grid->setColumnStretch(7, 1);

    // Controls are registered in entry order, and the counterpart and expense boxes are skipped
    // where the kind lacks them.
    if (m_counterpart)
        addEntryControl(m_counterpart);
    for (QWidget* control : std::initializer_list<QWidget*>{m_payWay, m_bank, m_content, m_amount})
        addEntryControl(control);
    if (m_expense)
        addEntryControl(m_expense);
    addEntryControl(m_employee);
    addEntryControl(m_remark);
}

// The member journal binds only its buttons: no shortcuts and no commands on the grid's menu
// beyond its columns.
void JournalEditDialog::bindKeys()
{
    // A kind without editorShortcuts loses Ctrl+Enter, Ctrl+P and Ctrl+N, and every grid-menu
    // action except pmField.
    if (m_kind.editorShortcuts)
        return;
    for (QAction* action : {ctrlEnter(), ctrlP(), CtrlN()})
        action->setEnabled(false);
    for (QAction* action : gridMenu().actions()) {
        if (action->objectName() != QLatin1String("pmField"))
            action->setEnabled(false);
    }
}

// ---- lists ------------------------------------------------------------------------------------------------

QString JournalEditDialog::counterpartKeyField() const
{
    // The income journal also gets P_VIP here, but that key is only read when m_counterpart
    // exists.
    return m_kind.counterpart == JournalCounterpart::Partner ? QStringLiteral("VCID") : QStringLiteral("P_VIP");
}

void JournalEditDialog::reopenLookups()
{
    m_employees.close();
    // The employees are reloaded on every call. The counterparts are reloaded only for kinds that
    // have them, from B_VC for partners and from P_VIP for members.
    m_employees.open(QStringLiteral("select * from B_Emp"));
    if (m_kind.counterpart == JournalCounterpart::None)
        return;
    m_counterparts.close();
    m_counterparts.open(m_kind.counterpart == JournalCounterpart::Partner ? QStringLiteral("select * from B_VC")
                                                                           : QStringLiteral("select * from P_VIP"));
}

void JournalEditDialog::findEmployee()
{
    const QString code = m_session.FindEmployee(QString());
    // An empty code leaves the current employee unchanged.
    if (!code.isEmpty())
        m_employee->chooseListed(code);
}

void JournalEditDialog::findCounterpart()
{
    if (m_kind.counterpart == JournalCounterpart::Partner) {
        const QString code = m_session.FindPartner(true, QStringLiteral("all"));
        if (!code.isEmpty())
            m_counterpart->chooseListed(code);
    } else if (m_kind.counterpart == JournalCounterpart::Member) {
        // Only a positive Aut_ID is followed up; anything else leaves the choice as it was.
        if (const qint64 found = m_session.FindMember(); found > 0)
            chooseMember(found);
    }
}

bool JournalEditDialog::chooseMember(qint64 memberAutId)
{
    // The lookup runs on its own dataset over the counterparts' connection, so the listed rows are
    // not moved. Zero rows or several rows return false without changing the choice.
    if (!m_counterpart || m_kind.counterpart != JournalCounterpart::Member)
        return false;
    ClientDataset found;
    found.setConnection(m_counterparts.connection());
    found.open(QStringLiteral("select P_VIP from P_VIP where Aut_ID=?"), {memberAutId});
    if (found.recordCount() != 1)
        return false;
    return m_counterpart->chooseListed(found.field(QStringLiteral("P_VIP")).value());
}

// ---- lines and entry ---------------------------------------------------------------------------------

void JournalEditDialog::rowToControls()
{
    const ClientDataset& line = TCD();
    if (m_counterpart)
        m_counterpart->chooseListed(keyOf(line, counterpartKeyField()));
    showComboText(*m_payWay, line.field(QStringLiteral("IOWay")).asString());
    showComboText(*m_bank, line.field(QStringLiteral("IOBank")).asString());
    showComboText(*m_content, line.field(QStringLiteral("IOContent")).asString());
    m_employee->chooseListed(keyOf(line, QStringLiteral("IOEID")));
    // An expense-only line shows OMoney in its one box. The other kinds show IMoney there, and the
    // income-and-expense kind also shows OMoney in the expense box.
    const bool expenseOnly = m_kind.amounts == JournalAmounts::ExpenseOnly;
    m_amount->setAmount(line.field(expenseOnly ? QStringLiteral("OMoney") : QStringLiteral("IMoney")).asMoney());
    if (m_expense)
        m_expense->setAmount(line.field(QStringLiteral("OMoney")).asMoney());
    m_remark->setText(line.field(QStringLiteral("Remark")).asString());
}

bool JournalEditDialog::validateControls()
{
    // The checks run in this order: counterpart, pay way, bank, content, the both-zero test, then
    // the amount range. Each refusal focuses its control.
    if (m_counterpart && !m_counterpart->locateChosen())
        return refuse("2018", m_counterpart);
    if (m_payWay->currentText().isEmpty())
        return refuse("2014", m_payWay);
    if (m_bank->currentText().isEmpty())
        return refuse("2015", m_bank);
    if (m_content->currentText().isEmpty())
        return refuse("2016", m_content);
    // The both-zero test applies only where an expense box exists. Income 0 with expense 0 is
    // refused; income 0 with expense 12.50 passes.
    if (m_expense && m_amount->amount().isZero() && m_expense->amount().isZero())
        return refuse("2017", m_amount);
    // A null m_expense is skipped by the box test.
    for (AmountEdit* box : {m_amount, m_expense}) {
        if (box && !acceptNumber(m_session, NumberKind::Amount, box->amount())) {
            box->setFocus();
            return false;
        }
    }
    return true;
}

void JournalEditDialog::controlsToRow()
{
    ClientDataset& line = TCD();
    // EID is read from m_employees after locateChosen, so it depends on that call leaving the
    // dataset on the chosen row. With no choice, the line keeps its previous employee.
    if (m_employee->locateChosen()) {
        line.field(QStringLiteral("IOEID")).setValue(m_employees.field(QStringLiteral("EID")).value());
        line.field(QStringLiteral("IOEName")).setAsString(m_employee->text());
    }
    // The name is copied with the key. For members, VIPName is stored as CName.
    if (m_kind.counterpart == JournalCounterpart::Partner && m_counterpart->locateChosen()) {
        line.field(QStringLiteral("VCID")).setAsString(m_counterparts.field(QStringLiteral("VCID")).asString());
        line.field(QStringLiteral("VCName")).setAsString(m_counterparts.field(QStringLiteral("VCName")).asString());
    } else if (m_kind.counterpart == JournalCounterpart::Member && m_counterpart->locateChosen()) {
        line.field(QStringLiteral("P_VIP")).setAsString(m_counterparts.field(QStringLiteral("P_VIP")).asString());
        line.field(QStringLiteral("CName")).setAsString(m_counterparts.field(QStringLiteral("VIPName")).asString());
    }
    line.field(QStringLiteral("IOWay")).setAsString(m_payWay->currentText());
    line.field(QStringLiteral("IOBank")).setAsString(m_bank->currentText());
    line.field(QStringLiteral("IOContent")).setAsString(m_content->currentText());
    line.field(QStringLiteral("Remark")).setAsString(m_remark->text());
    // Each kind writes only the money columns it edits. An expense-only line leaves IMoney as it
    // was.
    switch (m_kind.amounts) {
    case JournalAmounts::IncomeAndExpense:
        line.field(QStringLiteral("IMoney")).setAsMoney(m_amount->amount());
        line.field(QStringLiteral("OMoney")).setAsMoney(m_expense->amount());
        break;
    case JournalAmounts::ExpenseOnly:
        line.field(QStringLiteral("OMoney")).setAsMoney(m_amount->amount());
        break;
    case JournalAmounts::IncomeOnly:
        line.field(QStringLiteral("IMoney")).setAsMoney(m_amount->amount());
        break;
    }
}

void JournalEditDialog::computeDerived()
{
    ClientDataset& line = TCD();
    // For example, a line with income 100.00 and expense 30.00 gets SMoney 70.00.
    line.field(QStringLiteral("SMoney"))
        .setAsMoney(line.field(QStringLiteral("IMoney")).asMoney() - line.field(QStringLiteral("OMoney")).asMoney());
}

void JournalEditDialog::clearControls()
{
    // Lookups are cleared with an empty key and type lists with index -1. The emptied lists would
    // then fail validateControls until they are chosen again.
    if (m_counterpart)
        m_counterpart->setKeyValue(QVariant());
    m_employee->setKeyValue(QVariant());
    for (QComboBox* combo : {m_payWay, m_bank, m_content})
        combo->setCurrentIndex(-1);
    m_amount->setAmount(Money());
    if (m_expense)
        m_expense->setAmount(Money());
    m_remark->clear();
}

} // namespace kv
