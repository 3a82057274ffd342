/*
 * Base window for member vouchers. The constructor builds a panel of member values and an input
 * group holding the shared kind, branch and memo boxes. FormShow places the shared inputs after
 * the subclass's own, loads the member by MemberAutID and starts a fresh voucher. OK hands a
 * MemberLedger to the subclass's book, and bookUnlessRefused runs the booking as one server
 * transaction. After a save the inputs stay disabled until a new voucher is started.
 */
#include "members/MemberVoucherWindow.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/MemberLedger.h"
#include "framework/business/ServerTransaction.h"
#include "framework/grids/PatternParts.h"
#include "members/MemberCaptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::members {

namespace {

// One panel entry: the dataset column it shows, the object name of its caption label, and the
// caption text.
struct ShownColumn {
    const char* column;
    const char* label;
    QString caption;
};

// The member panel, three to a row.
const QList<ShownColumn>& shownColumns()
{
    static const QList<ShownColumn> columns = {
        {"P_VIP", "lblCaptionP_VIP", QStringLiteral("会员卡号:")},
        {"VIPName", "lblCaptionVIPName", QStringLiteral("姓名:")},
        {"VIPType", "lblCaptionVIPType", QStringLiteral("卡类型:")},
        {"VIPClass", "lblCaptionVIPClass", QStringLiteral("会员等级:")},
        {"VIPStatus", "lblCaptionVIPStatus", QStringLiteral("状态:")},
        {"EndDate", "lblCaptionEndDate", QStringLiteral("到期日期:")},
        {"EFD", "lblCaptionEFD", QStringLiteral("分店:")},
        {"VIPMoney", "lblCaptionVIPMoney", QStringLiteral("储值余额:")},
        {"VIPTotal", "lblCaptionVIPTotal", QStringLiteral("累计消费:")},
        {"VIPRecord", "lblCaptionVIPRecord", QStringLiteral("累计积分:")},
        {"VIPNoRecord", "lblCaptionVIPNoRecord", QStringLiteral("可用积分:")},
        {"VIPUseRecord", "lblCaptionVIPUseRecord", QStringLiteral("已兑积分:")},
    };
    return columns;
}

// Formats one column of the current member. It is empty without a row or for a null value; money
// shows two decimals, date-times show their date only, and anything else shows as text.
QString shownText(const ClientDataset& member, const QString& column)
{
    if (member.isEmpty())
        return {};
    const FieldReader field = member.field(column);
    if (field.isNull())
        return {};
    switch (field.def().type) {
    case remote::FieldType::Money:
        return field.asMoney().format(u"0.00");
    case remote::FieldType::DateTime:
        return field.asDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return field.asString();
    }
}

} // namespace

MemberVoucherWindow::MemberVoucherWindow(TCanYinPublic& session, TDM& dm, const QString& kindListKey, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    prepareDataset(CDVIP, QStringLiteral("CDVIP"), QStringLiteral("DPSQL3"), dm);

    m_inputs = named(new QGroupBox(QStringLiteral("单据信息"), this), "PInput");
    m_inputGrid = new QGridLayout(m_inputs);
    m_kind = named(new QComboBox(m_inputs), "cbPRemark");
    markCombo(*m_kind, DictionaryComboTag, kindListKey);
    m_branch = named(new QComboBox(m_inputs), "cbEFD");
    markCombo(*m_branch, TypeComboTag, typeKindName(session, schema::TypeKind::Branch));
    m_memo = named(new QLineEdit(m_inputs), "edtPMemo");
    boundText(*m_memo, 100, QStringLiteral("备注"));

    QPushButton* choose = namedButton("btnSelect", QStringLiteral("选择会员"), this);
    connect(choose, &QPushButton::clicked, this, &MemberVoucherWindow::chooseMember);
    // m_buttons must exist before addLeft and row() below; its OK runs ok().
    m_buttons.emplace(*this, [this] { ok(); });
    m_buttons->addLeft(choose);
    // Ctrl+Enter calls the same ok, so the same guards against a second booking apply.
    connect(ctrlEnter(), &QAction::triggered, this, &MemberVoucherWindow::ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildMemberPanel());
    layout->addWidget(m_inputs);
    layout->addStretch();
    layout->addLayout(m_buttons->row());
}

MemberVoucherWindow::~MemberVoucherWindow() = default;

QGroupBox* MemberVoucherWindow::buildMemberPanel()
{
    auto* panel = named(new QGroupBox(QStringLiteral("会员信息"), this), "PMember");
    auto* grid = new QGridLayout(panel);
    int index = 0;
    for (const ShownColumn& shown : shownColumns()) {
        auto* value = named(new DataLabel(panel), shown.column);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(110);
        // Keyed by column name, so loadMember and shownValue find each label by its dataset
        // column.
        m_values.insert(QString::fromLatin1(shown.column), value);
        // Three entries to a row, each using a caption column and a value column: index 4 lands on
        // row 1, caption in column 2 and value in column 3.
        grid->addWidget(named(new QLabel(shown.caption, panel), shown.label), index / 3, (index % 3) * 2);
        grid->addWidget(value, index / 3, (index % 3) * 2 + 1);
        ++index;
    }
    return panel;
}

void MemberVoucherWindow::addInput(int row, int pair, const char* labelName, const QString& caption, QWidget* input)
{
    m_inputGrid->addWidget(named(new QLabel(caption, m_inputs), labelName), row, pair * 2);
    // Pair 0 fills columns 0 and 1 and pair 1 fills columns 2 and 3; the memo later spans columns
    // 1 to 3.
    m_inputGrid->addWidget(input, row, pair * 2 + 1);
}

void MemberVoucherWindow::addButton(QPushButton* button)
{
    m_buttons->addBeforeOk(button);
}

QString MemberVoucherWindow::shownValue(const QString& column) const
{
    const QLabel* label = m_values.value(column);
    return label ? label->text() : QString();
}

bool MemberVoucherWindow::bookUnlessRefused(const QString& refusal, const std::function<QString()>& booking)
{
    if (!refusal.isEmpty()) {
        m_session.ShowMessageCode(refusal);
        return false;
    }
    QString number;
    // The number is kept only when the outcome is Done; any other outcome leaves m_voucherNo as it
    // was.
    const TransactionOutcome outcome = runInTransaction(m_session, m_dm.SocketCon(), [&] { number = booking(); });
    if (outcome != TransactionOutcome::Done)
        return false;
    m_voucherNo = number;
    return true;
}

Money MemberVoucherWindow::amountOf(const QLineEdit* box)
{
    // Empty or unparsable text gives the default Money.
    return Money::parse(box->text().trimmed()).value_or(Money());
}

void MemberVoucherWindow::FormShow()
{
    // The kind, branch and remark come last in the inputs, whatever the window put before them.
    if (!m_commonInputsPlaced) {
        // The flag keeps a later showing from adding the shared inputs a second time.
        m_commonInputsPlaced = true;
        // At first showing this is the row after the subclass's inputs, so those must be added
        // before the window is first shown.
        const int row = m_inputGrid->rowCount();
        addInput(row, 0, "lblPRemark", QStringLiteral("类别:"), m_kind);
        addInput(row, 1, "lblEFD", QStringLiteral("分店:"), m_branch);
        m_inputGrid->addWidget(named(new QLabel(QStringLiteral("备注:"), m_inputs), "lblPMemo"), row + 1, 0);
        m_inputGrid->addWidget(m_memo, row + 1, 1, 1, 3);
    }
    // Runs after the shared inputs are placed, so their labels are among the components that get
    // captions.
    ensureBuiltInCaptions(m_session, *this);
    TFrmBase::FormShow();
    // The member is read before newVoucher, which enables the inputs only when a row was found.
    loadMember();
    newVoucher();
}

void MemberVoucherWindow::loadMember()
{
    // An Aut_ID of 0 or an unknown one opens an empty dataset, so every panel value shows empty.
    CDVIP.open(QStringLiteral("Select * from P_VIP where Aut_ID=?"), {MemberAutID});
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        it.value()->setText(shownText(CDVIP, it.key()));
}

void MemberVoucherWindow::newVoucher()
{
    m_saved = false;
    m_voucherNo.clear();
    if (m_kind->count() > 0)
        m_kind->setCurrentIndex(0);
    if (m_branch->count() > 0)
        m_branch->setCurrentIndex(0);
    m_memo->clear();
    clearInputs();
    setInputsEnabled(!CDVIP.isEmpty());
}

void MemberVoucherWindow::setInputsEnabled(bool enabled)
{
    m_inputs->setEnabled(enabled);
    m_buttons->ok()->setEnabled(enabled);
}

void MemberVoucherWindow::chooseMember()
{
    // Zero or less means no member was picked, and the current member and voucher stay as they
    // are.
    const qint64 found = m_session.FindMember();
    if (found <= 0)
        return;
    MemberAutID = found;
    loadMember();
    newVoucher();
}

void MemberVoucherWindow::ok()
{
    // m_saved blocks a second booking of the same voucher until newVoucher runs again.
    if (m_saved || CDVIP.isEmpty())
        return;
    MemberLedger ledger(m_session, m_dm.SocketCon());
    if (!book(ledger))
        return;
    m_saved = true;
    setInputsEnabled(false);
    // Reads the member again so the panel shows the balances after the booking.
    loadMember();
    m_session.ShowMessageCode(QStringLiteral("1029"));
    afterSaved();
}

} // namespace kv::members
