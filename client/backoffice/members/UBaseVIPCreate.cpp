/*
 * Builds a window that generates a run of new member cards locally for review and then saves them
 * in one step. generate() empties CDCards, checks the inputs, asks generateMemberNumbers for
 * numbers not already in P_VIP, and appends one row per number through addCard. The grid shows
 * CDCards directly, so rows can be removed before saving. ok() posts every row inside one server
 * transaction and books an initial-amount voucher for each row with a positive VIPMoney. done()
 * stores the grid layout on any close.
 */
#include "members/UBaseVIPCreate.h"

#include "dataset/DatasetTransaction.h"
#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/MemberLedger.h"
#include "framework/rules/MemberWords.h"
#include "framework/business/ServerTransaction.h"
#include "framework/business/ShiftGate.h"
#include "framework/grids/ColumnEditorMenu.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/PatternParts.h"
#include "members/MemberCaptions.h"
#include "members/MemberNumbers.h"
#include "members/MemberWindowParts.h"
#include "ui/WaitCursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv::members {

namespace {

// Columns of CDCards shown in the grid, in display order. Other fields written by addCard, such as
// VIPUpgrad and the balances, are stored but not shown.
const QStringList ShownFields = {QStringLiteral("P_VIP"),    QStringLiteral("VIPType"),  QStringLiteral("VIPClass"),
                                 QStringLiteral("VIPStatus"), QStringLiteral("VIPMoney"), QStringLiteral("VIPTimes"),
                                 QStringLiteral("Discount"), QStringLiteral("isXQ"),     QStringLiteral("EndDate"),
                                 QStringLiteral("EFD")};

// Makes a named line edit. A null pattern leaves it without a validator. Otherwise the pattern
// bounds what can be typed: for example, \d{0,12} accepts an empty box or up to twelve digits and
// rejects letters.
QLineEdit* box(QWidget* parent, const char* name, const char* pattern)
{
    auto* line = named(new QLineEdit(parent), name);
    if (pattern)
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), line));
    return line;
}

} // namespace

TFrmBaseVIPCreate::TFrmBaseVIPCreate(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmBaseVIPCreate"));
    setWindowTitle(QStringLiteral("批量制卡"));
    // CDCards is bound here before the grid is given it below. It is first opened by refresh() on
    // the first show.
    prepareDataset(CDCards, QStringLiteral("CDCards"), QStringLiteral("DPSQL1"), dm);

    auto* numbers = named(new QGroupBox(QStringLiteral("卡号"), this), "PNumber");
    edtPrefix = box(numbers, "edtPrefix", nullptr);
    boundText(*edtPrefix, 20, QStringLiteral("前缀"));
    edtStart = box(numbers, "edtStart", "\\d{0,12}");
    seCount = named(new QSpinBox(numbers), "seCount");
    // The spin box allows zero, but generate() refuses a count of zero or less.
    seCount->setRange(0, 10000);
    seCount->setValue(10);
    chkAvoid = named(new QCheckBox(QStringLiteral("避开数字"), numbers), "chkAvoid");
    edtAvoid1 = box(numbers, "edtAvoid1", nullptr);
    edtAvoid2 = box(numbers, "edtAvoid2", nullptr);
    // Default texts for the two avoid boxes. generate() passes both, together with the checkbox
    // state, into the number run.
    edtAvoid1->setText(QStringLiteral("4"));
    edtAvoid2->setText(QStringLiteral("7"));
    for (QLineEdit* avoided : {edtAvoid1, edtAvoid2})
        avoided->setMaximumWidth(50);
    auto* numberGrid = new QGridLayout(numbers);
    numberGrid->addWidget(named(new QLabel(QStringLiteral("前缀:"), numbers), "Label1"), 0, 0);
    numberGrid->addWidget(edtPrefix, 0, 1);
    numberGrid->addWidget(named(new QLabel(QStringLiteral("起始号码:"), numbers), "Label2"), 0, 2);
    numberGrid->addWidget(edtStart, 0, 3);
    numberGrid->addWidget(named(new QLabel(QStringLiteral("生成数量:"), numbers), "Label3"), 0, 4);
    numberGrid->addWidget(seCount, 0, 5);
    numberGrid->addWidget(chkAvoid, 1, 0);
    numberGrid->addWidget(edtAvoid1, 1, 1, Qt::AlignLeft);
    numberGrid->addWidget(edtAvoid2, 1, 2, Qt::AlignLeft);

    auto* card = named(new QGroupBox(QStringLiteral("卡内信息"), this), "PCard");
    cbVIPType = named(new QComboBox(card), "cbVIPType");
    markCombo(*cbVIPType, DictionaryComboTag, QStringLiteral("VIPtype"));
    // Each index change reruns typeChanged, which locks and zeroes the amount box for any type
    // other than StoredValueCard.
    connect(cbVIPType, &QComboBox::currentIndexChanged, this, &TFrmBaseVIPCreate::typeChanged);
    cbVIPClass = named(new QComboBox(card), "cbVIPClass");
    markCombo(*cbVIPClass, TypeComboTag, typeKindName(session, schema::TypeKind::MemberClass));
    edtDiscount = named(new QLineEdit(card), "edtDiscount");
    edtDiscount->setValidator(discountValidator(edtDiscount));
    edtDiscount->setText(QStringLiteral("1.00"));
    edtVIPMoney = positiveAmountBox(card, "edtVIPMoney");
    edtVIPTimes = box(card, "edtVIPTimes", "\\d{0,9}");
    chkXQ = named(new QCheckBox(QStringLiteral("限期使用"), card), "chkXQ");
    m_endDate = named(new DateEdit(card), "edtEndDate");
    auto* cardGrid = new QGridLayout(card);
    const std::tuple<const char*, QString, QWidget*> fields[] = {
        {"Label4", QStringLiteral("卡类型:"), cbVIPType},   {"Label5", QStringLiteral("会员等级:"), cbVIPClass},
        {"Label6", QStringLiteral("折扣:"), edtDiscount},   {"Label7", QStringLiteral("制卡金额:"), edtVIPMoney},
        {"Label8", QStringLiteral("次数:"), edtVIPTimes},   {"Label9", QStringLiteral("到期日期:"), m_endDate}};
    // Six label/field pairs fill two rows of three. Slot s goes to row s/3, with its label in
    // column (s%3)*2 and its field one column to the right. So slot 4, edtVIPTimes, lands on row 1
    // with its label in column 2 and the field in column 3.
    int slot = 0;
    for (const auto& [name, caption, field] : fields) {
        cardGrid->addWidget(named(new QLabel(caption, card), name), slot / 3, (slot % 3) * 2);
        cardGrid->addWidget(field, slot / 3, (slot % 3) * 2 + 1);
        ++slot;
    }
    // Row 2 holds only this checkbox, placed under the last field column, 5.
    cardGrid->addWidget(chkXQ, 2, 5);

    m_grid = named(new DataGrid(this), "Grid");
    m_grid->setColumns(memberColumns(ShownFields));
    m_grid->setTitleSorting(true);
    // Grid settings are kept under the window's object name, applied in FormShow and saved in
    // done().
    m_gridSettings = std::make_unique<KeptGridSettings>(session, *m_grid, objectName());
    m_grid->setDataset(&CDCards);
    popUpOnRightClick(*m_grid, *addColumnEditorMenu(*m_grid, session, objectName()));

    QPushButton* create = namedButton("btnCreate", QStringLiteral("生成"), this);
    QPushButton* remove = namedButton("btnDelete", QStringLiteral("删除"), this);
    QPushButton* refreshButton = namedButton("btnRefresh", QStringLiteral("清空"), this);
    connect(create, &QPushButton::clicked, this, &TFrmBaseVIPCreate::generate);
    connect(remove, &QPushButton::clicked, this, &TFrmBaseVIPCreate::removeCurrent);
    connect(refreshButton, &QPushButton::clicked, this, &TFrmBaseVIPCreate::refresh);
    // OK runs ok(), which itself decides whether to accept. The three action buttons go to its
    // left.
    DialogButtons buttons(*this, [this] { ok(); }, okText(QStringLiteral("保存")));
    for (QPushButton* button : {create, remove, refreshButton})
        buttons.addLeft(button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(numbers);
    layout->addWidget(card);
    layout->addLayout(buttons.row());
    layout->addWidget(m_grid, 1);
    resize(820, 600);
}

TFrmBaseVIPCreate::~TFrmBaseVIPCreate() = default;

void TFrmBaseVIPCreate::FormShow()
{
    ensureBuiltInCaptions(m_session, *this);
    TFrmBase::FormShow();
    // Only the first show sets the end date to one year from the session clock and opens the empty
    // list. Later shows keep the generated rows.
    if (!m_shown) {
        m_shown = true;
        m_endDate->setDate(m_session.now().date().addDays(365));
        refresh();
    }
    m_gridSettings->applyOnce();
    // Run on every show so the amount box matches whatever type the combo holds at this point.
    typeChanged();
}

void TFrmBaseVIPCreate::done(int result)
{
    // Saved on every close result, accepted or not, before the base class finishes the close.
    m_gridSettings->save();
    TFrmBase::done(result);
}

void TFrmBaseVIPCreate::typeChanged()
{
    // The type is compared by its displayed text against the StoredValueCard word.
    const bool storedValue = cbVIPType->currentText() == StoredValueCard;
    edtVIPMoney->setEnabled(storedValue);
    if (!storedValue)
        edtVIPMoney->setText(QStringLiteral("0"));
}

Money TFrmBaseVIPCreate::initialAmount() const
{
    // Any other type yields an empty Money. An empty or unparseable box also yields empty Money
    // rather than failing.
    if (cbVIPType->currentText() != StoredValueCard)
        return {};
    return Money::parse(edtVIPMoney->text().trimmed()).value_or(Money());
}

void TFrmBaseVIPCreate::refresh()
{
    // The condition is never true, so this opens CDCards with P_VIP's columns and no rows,
    // discarding any unsaved generated cards.
    CDCards.open(QStringLiteral("select * from P_VIP where 1<>1"));
}

void TFrmBaseVIPCreate::removeCurrent()
{
    // Deletes the current row. Does nothing on a closed or empty list.
    if (CDCards.isOpen() && !CDCards.isEmpty())
        CDCards.deleteRecord();
}

void TFrmBaseVIPCreate::addCard(const QString& number)
{
    // Every field comes from the current form, so all cards of one run share type, class,
    // discount, amount and end date; only P_VIP differs.
    CDCards.append();
    // set writes one field of the appended row. Below, an empty or unparseable discount falls back
    // to 1, and an unparseable times box falls back to zero.
    const auto set = [this](const char* field, const QVariant& value) { CDCards.field(QLatin1String(field)).setValue(value); };
    set("P_VIP", number);
    set("VIPType", cbVIPType->currentText());
    set("VIPClass", cbVIPClass->currentText());
    set("VIPMoney", QVariant::fromValue(initialAmount()));
    set("VIPTimes", QVariant::fromValue(Money::parse(edtVIPTimes->text().trimmed()).value_or(Money())));
    set("Discount", QVariant::fromValue(Money::parse(edtDiscount->text().trimmed()).value_or(Money::fromWhole(1))));
    set("VIPStatus", MemberInUse);
    set("VIPUpgrad", QStringLiteral("不升级"));
    set("EFD", m_session.BranchID);
    set("isXQ", chkXQ->isChecked());
    // EndDate stays unset when the date edit holds no valid date, while isXQ is still stored from
    // the checkbox.
    if (m_endDate->date().isValid())
        set("EndDate", m_endDate->date().startOfDay());
    // Balances start at nothing, so that later bookings add to a number.
    for (const char* field : {"VIPRecord", "VIPTotal", "VIPUseRecord", "VIPNoRecord", "VIPUseTimes"})
        set(field, 0);
    // Posting keeps the row only in CDCards; nothing reaches the server until ok() applies the
    // dataset.
    CDCards.post();
}

void TFrmBaseVIPCreate::generate()
{
    // The list is emptied before the checks, so a refused run also clears the rows from an earlier
    // run.
    refresh();
    // The checks run in order (start number, type, class, then count) and stop at the first
    // failure, showing its message code.
    const struct {
        bool missing;
        const char* code;
    } checks[] = {{edtStart->text().trimmed().isEmpty(), "2037"},
                  {cbVIPType->currentText().isEmpty(), "2038"},
                  {cbVIPClass->currentText().isEmpty(), "2039"},
                  {seCount->value() <= 0, "2040"}};
    for (const auto& check : checks) {
        if (check.missing) {
            m_session.ShowMessageCode(QLatin1String(check.code));
            return;
        }
    }
    // The prefix is passed untrimmed while the start number is trimmed. The avoid texts go as
    // typed.
    NumberRun run{edtPrefix->text(), edtStart->text().trimmed(), seCount->value(), chkAvoid->isChecked(),
                  {edtAvoid1->text(), edtAvoid2->text()}};
    GeneratedNumbers generated;
    {
        // The busy cursor lasts through the server lookups and the appends, and is gone before the
        // message below appears.
        WaitCursor busy;
        ClientDataset existing;
        existing.setConnection(&m_dm.SocketCon());
        // The callback tells the generator whether a candidate is taken. It queries P_VIP for that
        // exact number, one query per candidate, reusing one dataset across calls.
        generated = generateMemberNumbers(run, [&existing](const QString& candidate) {
            existing.open(QStringLiteral("Select Aut_ID from P_VIP where P_VIP=?"), {candidate});
            return !existing.isEmpty();
        });
        // Controls are disabled around the appends and re-enabled before moving to the first card.
        CDCards.disableControls();
        for (const QString& number : std::as_const(generated.numbers))
            addCard(number);
        CDCards.enableControls();
        CDCards.first();
    }
    // An incomplete run still keeps the numbers it did get; the message only reports that the run
    // fell short.
    if (!generated.complete)
        m_session.ShowMessageCode(QStringLiteral("9264"));
}

void TFrmBaseVIPCreate::ok()
{
    // The cards generated decide, not the amount box, which may have changed since.
    bool withVouchers = false;
    // The loop stops at the first row with a positive VIPMoney.
    for (int row = 0; row < CDCards.recordCount() && !withVouchers; ++row)
        withVouchers = CDCards.row(row).field(QStringLiteral("VIPMoney")).asMoney().sign() > 0;
    // The shift check only gates saves that book vouchers. A refused check leaves the window open
    // with its rows.
    if (withVouchers && !shiftAllows(m_session))
        return;
    // With nothing to post, the window closes as accepted without touching the server, and m_saved
    // stays false.
    if (!CDCards.hasChanges()) {
        accept();
        return;
    }
    MemberLedger ledger(m_session, m_dm.SocketCon());
    // The row inserts and the vouchers run inside the one transaction. A Refusal thrown here
    // leaves the lambda, and the outcome is then not Done.
    const TransactionOutcome outcome = runInTransaction(m_session, m_dm.SocketCon(), [&](DatasetTransaction& transaction) {
        // A positive count from apply is treated as failed rows and refuses the whole save.
        if (transaction.apply(CDCards) > 0)
            throw Refusal{QStringLiteral("1030")};
        ClientDataset card;
        card.setConnection(&m_dm.SocketCon());
        for (int row = 0; row < CDCards.recordCount(); ++row) {
            const Money amount = CDCards.row(row).field(QStringLiteral("VIPMoney")).asMoney();
            if (amount.sign() <= 0)
                continue;
            // Each voucher names the card it was made for, read back inside this transaction.
            card.open(QStringLiteral("Select Aut_ID from P_VIP where P_VIP=?"),
                      {CDCards.row(row).field(QStringLiteral("P_VIP")).asString()});
            // Zero or several matches for the number stop the save rather than booking against the
            // wrong member.
            if (card.recordCount() != 1)
                throw Refusal{QStringLiteral("1039")};
            ledger.bookInitialAmount(card.field(QStringLiteral("Aut_ID")).asInteger(), amount);
        }
    });
    // On any other outcome the window stays open with the cards still listed, and m_saved stays
    // false.
    if (outcome != TransactionOutcome::Done)
        return;
    m_saved = true;
    m_session.ShowMessageCode(QStringLiteral("1029"));
    accept();
}

} // namespace kv::members
