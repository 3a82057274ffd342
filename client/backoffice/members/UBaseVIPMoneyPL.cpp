/*
 * Builds the batch top-up window: a selection box adds stored-value cards to CDList by class and
 * number range or through the member lookup, the grid shows the list and lets rows be removed, and
 * the input box takes the amounts, kind, branch and memo. CDList is a local list, opened on a
 * query that returns no rows and filled only by addRows. ok() turns its Aut_IDs and the inputs
 * into one BatchTopUpRequest that MemberLedger books inside runInTransaction. After a Done outcome
 * freeze() sets m_saved, and from then on removeCurrent and ok do nothing.
 */
#include "members/UBaseVIPMoneyPL.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/MemberLedger.h"
#include "framework/rules/MemberWords.h"
#include "framework/business/ServerTransaction.h"
#include "framework/grids/ColumnEditorMenu.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/GridPreview.h"
#include "framework/grids/PatternParts.h"
#include "members/MemberCaptions.h"
#include "members/MemberSelection.h"
#include "members/MemberWindowParts.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace kv::members {

namespace {

// The P_VIP columns the grid shows and addRows copies; refresh selects Aut_ID plus these, so a
// name added here is both shown and copied from each found row, and it must exist in P_VIP.
const QStringList ListedFields = {QStringLiteral("P_VIP"),     QStringLiteral("VIPName"),  QStringLiteral("VIPType"),
                                  QStringLiteral("VIPClass"),  QStringLiteral("VIPStatus"), QStringLiteral("VIPRecord"),
                                  QStringLiteral("VIPTotal"),  QStringLiteral("VIPMoney"), QStringLiteral("VIPSex"),
                                  QStringLiteral("isXQ"),      QStringLiteral("EndDate"),  QStringLiteral("EFD"),
                                  QStringLiteral("Discount")};

// A label carrying an object name, used for every caption in the two group boxes.
QLabel* caption(QWidget* parent, const char* name, const QString& text)
{
    return named(new QLabel(text, parent), name);
}

} // namespace

TFrmBaseVIPMoneyPL::TFrmBaseVIPMoneyPL(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmBaseVIPMoneyPL"));
    setWindowTitle(QStringLiteral("批量充值"));
    // CDList is prepared on provider DPSQL1 of the data module, the same provider name addRows
    // uses for its lookup query.
    prepareDataset(CDList, QStringLiteral("CDSQL"), QStringLiteral("DPSQL1"), dm);

    m_selection = named(new QGroupBox(QStringLiteral("选择会员"), this), "PSelect");
    cbVIPClass = named(new QComboBox(m_selection), "cbVIPClass");
    // The class combo is tagged with the member-class type kind; FormShow later puts an empty
    // first item in front of whatever it then holds.
    markCombo(*cbVIPClass, TypeComboTag, typeKindName(session, schema::TypeKind::MemberClass));
    cbVIPClass->setMinimumWidth(100);
    edtFrom = named(new QLineEdit(m_selection), "edtFrom");
    edtTo = named(new QLineEdit(m_selection), "edtTo");
    QPushButton* select = namedButton("btnSelect", QStringLiteral("选择"), m_selection);
    connect(select, &QPushButton::clicked, this, &TFrmBaseVIPMoneyPL::selectCards);
    auto* selectRow = new QHBoxLayout(m_selection);
    selectRow->addWidget(caption(m_selection, "Label1", QStringLiteral("会员等级:")));
    selectRow->addWidget(cbVIPClass);
    selectRow->addWidget(caption(m_selection, "Label2", QStringLiteral("卡号从:")));
    selectRow->addWidget(edtFrom);
    selectRow->addWidget(caption(m_selection, "Label3", QStringLiteral("到:")));
    selectRow->addWidget(edtTo);
    selectRow->addWidget(select);

    // Each tool's object name, caption and the slot its click runs; the order matters, because the
    // first three entries become m_listButtons.
    const struct {
        const char* name;
        QString text;
        void (TFrmBaseVIPMoneyPL::*command)();
    } tools[] = {{"btnAdd", QStringLiteral("添加会员"), &TFrmBaseVIPMoneyPL::addMember},
                 {"btnDelete", QStringLiteral("删除"), &TFrmBaseVIPMoneyPL::removeCurrent},
                 {"btnRefresh", QStringLiteral("刷新"), &TFrmBaseVIPMoneyPL::refresh},
                 {"btnPrint", QStringLiteral("打印"), &TFrmBaseVIPMoneyPL::print},
                 {"btnExcel", QStringLiteral("Excel"), &TFrmBaseVIPMoneyPL::exportExcel}};
    auto* toolRow = new QHBoxLayout;
    for (const auto& tool : tools) {
        QPushButton* button = namedButton(tool.name, tool.text, this);
        connect(button, &QPushButton::clicked, this, tool.command);
        toolRow->addWidget(button);
        // Only add, delete and refresh are kept for freeze(), so print and Excel stay usable after
        // the batch is saved.
        if (m_listButtons.size() < 3)
            m_listButtons << button;
    }
    toolRow->addStretch();

    m_grid = named(new DataGrid(this), "Grid");
    m_grid->setColumns(memberColumns(ListedFields));
    m_grid->setTitleSorting(true);
    m_gridSettings = std::make_unique<KeptGridSettings>(session, *m_grid, objectName());
    m_grid->setDataset(&CDList);
    // Activating a row removes it, the same as the delete button, so it obeys the same m_saved
    // rule.
    connect(m_grid, &DataGrid::rowActivated, this, &TFrmBaseVIPMoneyPL::removeCurrent);
    popUpOnRightClick(*m_grid, *addColumnEditorMenu(*m_grid, session, objectName()));

    m_inputs = named(new QGroupBox(QStringLiteral("充值信息"), this), "PInput");
    edtPMoney = wholeAmountBox(m_inputs, "edtPMoney");
    edtSJMoney = wholeAmountBox(m_inputs, "edtSJMoney");
    // Typing a paid amount overwrites the credited box with the same text; textEdited fires only
    // on user edits, so a different credited amount must be typed after the paid one, and setting
    // the paid box from code copies nothing.
    connect(edtPMoney, &QLineEdit::textEdited, edtSJMoney, &QLineEdit::setText);
    cbPRemark = named(new QComboBox(m_inputs), "cbPRemark");
    markCombo(*cbPRemark, DictionaryComboTag, QStringLiteral("VIPMoney"));
    cbEFD = named(new QComboBox(m_inputs), "cbEFD");
    markCombo(*cbEFD, TypeComboTag, typeKindName(session, schema::TypeKind::Branch));
    edtPMemo = named(new QLineEdit(m_inputs), "edtPMemo");
    // The memo is limited to 100 characters.
    boundText(*edtPMemo, 100, QStringLiteral("备注"));
    auto* inputGrid = new QGridLayout(m_inputs);
    inputGrid->addWidget(caption(m_inputs, "Label4", QStringLiteral("充值金额:")), 0, 0);
    inputGrid->addWidget(edtPMoney, 0, 1);
    inputGrid->addWidget(caption(m_inputs, "Label5", QStringLiteral("实充金额:")), 0, 2);
    inputGrid->addWidget(edtSJMoney, 0, 3);
    inputGrid->addWidget(caption(m_inputs, "Label6", QStringLiteral("类别:")), 0, 4);
    inputGrid->addWidget(cbPRemark, 0, 5);
    inputGrid->addWidget(caption(m_inputs, "Label7", QStringLiteral("分店:")), 1, 0);
    inputGrid->addWidget(cbEFD, 1, 1);
    inputGrid->addWidget(caption(m_inputs, "Label8", QStringLiteral("备注:")), 1, 2);
    inputGrid->addWidget(edtPMemo, 1, 3, 1, 3);

    // OK runs ok(); the button is kept in m_ok so freeze() can disable it.
    const DialogButtons buttons(*this, [this] { ok(); });
    m_ok = buttons.ok();
    // Ctrl+P opens the same grid preview as the print button.
    connect(ctrlP(), &QAction::triggered, this, &TFrmBaseVIPMoneyPL::print);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_selection);
    layout->addLayout(toolRow);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_inputs);
    layout->addLayout(buttons.row());
    resize(900, 600);
}

TFrmBaseVIPMoneyPL::~TFrmBaseVIPMoneyPL() = default;

void TFrmBaseVIPMoneyPL::FormShow()
{
    ensureBuiltInCaptions(m_session, *this);
    TFrmBase::FormShow();
    // No class is a condition of its own: the range alone, or the lookup.
    cbVIPClass->insertItem(0, QString());
    cbVIPClass->setCurrentIndex(0);
    // refresh() opens the empty list before the grid settings are applied once.
    refresh();
    m_gridSettings->applyOnce();
}

void TFrmBaseVIPMoneyPL::done(int result)
{
    // Grid settings are saved on every close, whatever the result, before the base class closes
    // the window.
    m_gridSettings->save();
    TFrmBase::done(result);
}

void TFrmBaseVIPMoneyPL::refresh()
{
    // "where 1<>1" returns no rows, so each call gives CDList its columns with an empty body; this
    // is how the list is emptied.
    CDList.open(QStringLiteral("Select Aut_ID,%1 from P_VIP where 1<>1").arg(ListedFields.join(u',')));
    // Writes are allowed again after each open, since addRows sets every field of the appended
    // rows itself.
    CDList.setAllowReadOnlyWrites(true);
}

// Runs the query on a dataset of its own over the same socket connection, then copies only new
// cards. Example: the list holds Aut_IDs 5 and 7 and the query returns 7, 9, 9; only one row for 9
// is added.
void TFrmBaseVIPMoneyPL::addRows(const QString& sql, const QVariantList& params)
{
    WaitCursor busy;
    ClientDataset found;
    found.setConnection(&m_dm.SocketCon());
    found.setProviderName(QStringLiteral("DPSQL1"));
    found.open(sql, params);
    QSet<qint64> listed;
    for (int row = 0; row < CDList.recordCount(); ++row)
        listed.insert(CDList.row(row).field(QStringLiteral("Aut_ID")).asInteger());
    // The controls bound to CDList are held off while rows are appended and turned back on after
    // the loop.
    CDList.disableControls();
    for (found.first(); !found.eof(); found.next()) {
        const qint64 id = found.field(QStringLiteral("Aut_ID")).asInteger();
        if (listed.contains(id))
            continue;
        // The id is added at once, so a card the query returns twice is appended only once.
        listed.insert(id);
        CDList.append();
        CDList.field(QStringLiteral("Aut_ID")).setValue(id);
        for (const QString& field : ListedFields)
            CDList.field(field).setValue(found.field(field).value());
        CDList.post();
    }
    CDList.enableControls();
}

void TFrmBaseVIPMoneyPL::selectCards()
{
    // The class text and the trimmed range are turned into SQL by storedValueCardsQuery; a class
    // of "" is the empty first item.
    const MemberQuery query = storedValueCardsQuery(cbVIPClass->currentText(), edtFrom->text().trimmed(),
                                                    edtTo->text().trimmed());
    // A non-empty refusal is a message code; it is shown and nothing is added.
    if (!query.refusal.isEmpty()) {
        m_session.ShowMessageCode(query.refusal);
        return;
    }
    addRows(query.sql, query.params);
}

void TFrmBaseVIPMoneyPL::addMember()
{
    // FindMember gives 0 or less when nothing was chosen; the query returns a row only when the
    // member's VIPType is StoredValueCard, so other members add nothing, without a message.
    const qint64 found = m_session.FindMember();
    if (found > 0)
        addRows(QStringLiteral("select * from P_VIP where VIPType=? and Aut_ID=?"), {StoredValueCard, found});
}

void TFrmBaseVIPMoneyPL::removeCurrent()
{
    // Once saved nothing can be removed, so the list keeps showing the cards that were booked.
    if (!m_saved && CDList.isOpen() && !CDList.isEmpty())
        CDList.deleteRecord();
}

void TFrmBaseVIPMoneyPL::print()
{
    previewGrid(m_session, *m_grid, windowTitle(), this);
}

void TFrmBaseVIPMoneyPL::exportExcel()
{
    // The list is this window's own: the workbook takes it, nothing is imported into it.
    openExcelExchange(m_session, {this, m_grid, QStringLiteral("P_VIP"), QString(), false});
}

// The checks run in this order: a saved window does nothing, an empty list shows 2054, and a paid
// amount that is blank, unparsable or zero shows 2055.
void TFrmBaseVIPMoneyPL::ok()
{
    if (m_saved)
        return;
    if (CDList.isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2054"));
        return;
    }
    BatchTopUpRequest request;
    request.paid = Money::parse(edtPMoney->text().trimmed()).value_or(Money());
    // A blank or unparsable credited amount becomes zero and is not checked; paid "100" with
    // credited "" books 100 paid and 0 credited.
    request.credited = Money::parse(edtSJMoney->text().trimmed()).value_or(Money());
    if (request.paid.isZero()) {
        m_session.ShowMessageCode(QStringLiteral("2055"));
        return;
    }
    request.kind = cbPRemark->currentText();
    request.branch = cbEFD->currentText();
    request.memo = edtPMemo->text();
    // Every listed row's Aut_ID goes into the request, in list order.
    for (int row = 0; row < CDList.recordCount(); ++row)
        request.memberAutIds << CDList.row(row).field(QStringLiteral("Aut_ID")).asInteger();
    MemberLedger ledger(m_session, m_dm.SocketCon());
    // The whole batch is one transaction; any outcome other than Done returns here with nothing
    // frozen, so the window stays editable for another try.
    const TransactionOutcome outcome =
        runInTransaction(m_session, m_dm.SocketCon(), [&] { ledger.batchTopUp(request); });
    if (outcome != TransactionOutcome::Done)
        return;
    // The window is frozen before the 1029 message is shown.
    freeze();
    m_session.ShowMessageCode(QStringLiteral("1029"));
}

// One-way: nothing in this window sets m_saved back to false.
void TFrmBaseVIPMoneyPL::freeze()
{
    m_saved = true;
    m_inputs->setEnabled(false);
    m_selection->setEnabled(false);
    m_ok->setEnabled(false);
    for (QPushButton* button : std::as_const(m_listButtons))
        button->setEnabled(false);
}

} // namespace kv::members
