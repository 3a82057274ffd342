/*
 * Loads one bill with its rooms, lines and log, and attaches, checks or removes the member card
 * that decides its discount and what is due. It then settles the bill in one of five kinds and
 * prints the receipt. Edits to the three bill datasets are saved together in one transaction, then
 * the bill is recalculated and reloaded. A settlement first collects its answers into a
 * Settlement, then writeSettlement re-reads the stored bill and refuses if it no longer matches
 * what was shown, so nothing is written. A bank approval for a charge whose save failed is kept in
 * the session under the bill number until a cash settlement of this bill succeeds or the payment
 * is voided.
 */
#include "frontdesk/checkout/CheckoutBill.h"

#include "remote/SaveKeys.h"

#include "dataset/DatasetTransaction.h"
#include "devices/CustomerDisplay.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/rules/BillCalculator.h"
#include "framework/rules/DiscountRate.h"
#include "framework/business/MemberLedger.h"
#include "framework/rules/MemberWords.h"
#include "framework/business/ShiftGate.h"
#include "framework/business/TimedServiceLines.h"
#include "frontdesk/checkout/ReceiptPayment.h"
#include "scramble/Scramble.h"

namespace kv::frontdesk {

namespace {

// Fixed texts compared with or written to stored fields. A card's VIPStatus must equal CardInUse,
// Greeting goes to every customer display message, and the two ways fill GWay. ReceiptTemplate is
// the template number given to PrintWithTemplate.
const QString CardInUse = QStringLiteral("正常使用");
const QString Greeting = QStringLiteral("欢迎光临");
const QString CashWay = QStringLiteral("现金");
const QString BankCardWay = QStringLiteral("银联刷卡");
const QString ReceiptTemplate = QStringLiteral("8830092");

// A refusal found inside the settlement transaction: the transaction is rolled back and the
// message shown.
struct SettlementRefused {
    // A message code for ShowMessageCode. When reload is set, commitSettlement recalculates and
    // reloads the bill and calls showCardAsItIs after the rollback.
    QString code;
    bool reload = false;
};

// Wraps a Money in a QVariant, for use as a query parameter.
QVariant amount(Money value)
{
    return QVariant::fromValue(value);
}

// Formats with exactly two decimals, e.g. 13.5 becomes "13.50", for log texts and the receipt's
// Received variable.
QString yuan(Money value)
{
    return value.format(u"0.00");
}

// Card types that pay with uses rather than money; amountDue gives zero for them.
bool isUseCard(const QString& type)
{
    return type == CountCard || type == PeriodCard;
}

// Reads a field of the dataset's current row, so the caller must have placed the cursor first.
Money moneyOf(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asMoney();
}

QString textOf(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asString();
}

} // namespace

// Maps a stored GType to its label, for the values 0 to 4. Any other value, including the -1
// written to room rows at settlement, gives an empty string.
QString settlementKindText(int gType)
{
    switch (gType) {
    case 0: return QStringLiteral("现金收款");
    case 1: return QStringLiteral("经理签单");
    case 2: return QStringLiteral("免单");
    case 3: return QStringLiteral("会员挂账");
    case 4: return QStringLiteral("联合结款");
    default: return {};
    }
}

// Filled in by settle and its collect helpers, then read only by writeSettlement. manager, remark
// and joint are set only by the kinds that need them, and writeSettlement dereferences them only
// for those kinds.
struct CheckoutBill::Settlement {
    SettlementKind kind = SettlementKind::Cash;
    Money collected;                  // GTotal
    Money tendered;                   // cash handed over (CashTotal); the change is this less GTotal
    QString payWay;                   // GWay
    QString bankReference;            // BankCardNo of a card payment through the change window
    std::optional<ManagerSignature> manager;
    std::optional<QString> remark;    // GathRemark, when the kind sets it
    std::optional<JointPayment> joint;
    QStringList logTexts;
};

CheckoutBill::CheckoutBill(TCanYinPublic& session, remote::Connection& server, CheckoutDialogs dialogs)
    : m_session(session), m_server(server), m_dialogs(std::move(dialogs))
{
    // Each dataset gets the connection and the provider that its reads and applied updates go
    // through. TCDMasterRoom1 and TCDLog share the same provider name.
    const struct {
        ClientDataset* dataset;
        const char* provider;
    } sources[] = {{&TCDMaster, "DPSQL1"}, {&TCDMasterRoom, "DPSQL2"}, {&TCDDetail, "DPSQL3"},
                   {&TCDMasterRoom1, "DPSQL"}, {&TCDLog, "DPSQL"},       {&CDVIP, "PBBL2"}};
    for (const auto& source : sources) {
        source.dataset->setConnection(&server);
        source.dataset->setProviderName(QString::fromLatin1(source.provider));
    }
}

CheckoutBill::~CheckoutBill() = default;

// ---- loading -----------------------------------------------------------------------------------

void CheckoutBill::show()
{
    // The bill is recalculated before it is read, so the loaded GTotal, which becomes
    // m_computedDue, is current. The display opens last because it needs the loaded customer name
    // and the settled state.
    m_session.RecalcBill(BillNo);
    LoadBill();
    openDisplay();
}

void CheckoutBill::LoadBill()
{
    // The bill, its rooms, its lines and the rooms its lines were entered for besides its own, in
    // one round trip.
    ClientDataset extra;
    extra.setConnection(&m_server);
    ClientDataset::openTogether({
        {&TCDMaster, QStringLiteral("Select * from D_XFMaster where BNo=?"), {BillNo}},
        {&TCDMasterRoom, QStringLiteral("Select * from D_XFMasterRoom where BNo=?"), {BillNo}},
        {&TCDMasterRoom1, QStringLiteral("Select * from D_XFMasterRoom where isFinish=true and BNo=?"), {BillNo}},
        {&TCDDetail, QStringLiteral("Select * from D_XFDetail where BNo=?"), {BillNo}},
        {&extra,
         QStringLiteral("select Distinct R_ID from D_XFDetail where BNo=? and R_ID not in "
                        "(select R_ID from D_XFMasterRoom where BNo=?)"),
         {BillNo, BillNo}},
    });

    // The log of the bill's rooms: those of its room rows and those its lines were entered for.
    QVariantList rooms;
    // Rooms may repeat between the two sources; a repeated code only adds a redundant term to the
    // query.
    for (int row = 0; row < TCDMasterRoom.recordCount(); ++row)
        rooms << TCDMasterRoom.row(row).field(QStringLiteral("R_ID")).asString();
    for (extra.first(); !extra.eof(); extra.next())
        rooms << extra.field(QStringLiteral("R_ID")).asString();
    QString logSql = QStringLiteral("Select * from D_XFLog where BNo=?");
    QVariantList logParams{BillNo};
    // With rooms A and B this gives "... where BNo=? and (R_ID=? or R_ID=?)" with parameters
    // {BillNo, A, B]. The parentheses keep the OR terms inside the bill filter. With no rooms,
    // every log row of the bill is read.
    if (!rooms.isEmpty()) {
        QStringList terms;
        for (const QVariant& room : rooms) {
            terms << QStringLiteral("R_ID=?");
            logParams << room;
        }
        logSql += QStringLiteral(" and (%1)").arg(terms.join(QStringLiteral(" or ")));
    }
    TCDLog.open(logSql, logParams);

    // The due amount as loaded. writeSettlement compares the stored GTotal against it to detect
    // lines entered elsewhere. Any typed amount is dropped on every reload, so a card or discount
    // change discards it.
    m_computedDue = isLoaded() ? moneyOf(TCDMaster, "GTotal") : Money();
    m_overtypedDue.reset();
    // A settled bill takes no further payment: an approval kept for it went with the settlement
    // whose answer was lost.
    if (isSettled())
        forgetApproval();
    openAttachedMember();
}

// The bill keeps a copy of its card's type, which decides what is due and how it is paid. After
// a settlement refused for what the card has become, the copy follows the card, so that the
// window, what is due and the next settlement see the card as it is.
void CheckoutBill::showCardAsItIs()
{
    // Nothing is written unless a card is attached, exactly one card row is open and the types
    // differ. The update also requires the bill to be open and still on the same card, so a card
    // changed on another desk is not overwritten.
    if (!hasCard() || CDVIP.recordCount() != 1 || textOf(CDVIP, "VIPType") == textOf(TCDMaster, "VIPType"))
        return;
    m_server.execute(QStringLiteral("DPSQL"),
                     QStringLiteral("Update D_XFMaster set VIPType=? where BNo=? and VIPAut_ID=? and isFinish=false"),
                     {textOf(CDVIP, "VIPType"), BillNo, CDVIP.field(QStringLiteral("Aut_ID")).value()});
    LoadBill();
}

void CheckoutBill::openAttachedMember()
{
    // CDVIP is kept in step with the bill. It is closed when the bill has no card, so a card that
    // was looked up and refused does not stay open.
    const qint64 member = isLoaded() ? TCDMaster.field(QStringLiteral("VIPAut_ID")).asInteger() : 0;
    if (member > 0)
        openMember(member);
    else
        CDVIP.close();
}

QStringList CheckoutBill::roomCodes() const
{
    // The bill's main room comes first, then each other non-empty room code of its room rows,
    // once.
    QStringList codes;
    if (!isLoaded())
        return codes;
    codes << textOf(TCDMaster, "R_ID");
    for (int row = 0; row < TCDMasterRoom.recordCount(); ++row) {
        const QString code = TCDMasterRoom.row(row).field(QStringLiteral("R_ID")).asString();
        if (!code.isEmpty() && !codes.contains(code))
            codes << code;
    }
    return codes;
}

bool CheckoutBill::isSettled() const
{
    return isLoaded() && TCDMaster.field(QStringLiteral("isFinish")).asBoolean();
}

Money CheckoutBill::changeGiven() const
{
    // Change exists only for a settled cash bill. For example, CashTotal 100 and GTotal 86.50 give
    // 13.50. A zero or negative difference gives zero.
    if (!isSettled() || TCDMaster.field(QStringLiteral("GType")).asInteger() != int(SettlementKind::Cash))
        return Money();
    const Money change = moneyOf(TCDMaster, "CashTotal") - moneyOf(TCDMaster, "GTotal");
    return change.sign() > 0 ? change : Money();
}

QString CheckoutBill::paidSummary()
{
    if (!isSettled())
        return {};
    const BillPayment payment = BillPayment::fromRow(TCDMaster.row(TCDMaster.currentRow()));
    std::optional<Money> balanceLeft;
    // The card's balance is read only when stored value was used. If the card row is not found
    // exactly once, the summary is built without a balance.
    if (payment.storedValue.sign() != 0) {
        ClientDataset card;
        card.loadPacket(m_server.open(QStringLiteral("DPSQL"), QStringLiteral("select VIPMoney from P_VIP where Aut_ID=?"),
                                      {TCDMaster.field(QStringLiteral("VIPAut_ID")).asInteger()}));
        if (card.recordCount() == 1)
            balanceLeft = moneyOf(card, "VIPMoney");
    }
    return paymentLines(payment, balanceLeft).join(u'\n');
}

Money CheckoutBill::receivedAmount() const
{
    if (!isSettled())
        return {};
    return frontdesk::receivedAmount(BillPayment::fromRow(TCDMaster.row(TCDMaster.currentRow())));
}

Money CheckoutBill::amountDue() const
{
    // Precedence is: not loaded gives zero, settled gives the stored GTotal, a typed amount comes
    // next, a use card gives zero, and otherwise the loaded amount. A typed amount therefore
    // applies even on a use card.
    if (!isLoaded())
        return {};
    if (isSettled())
        return moneyOf(TCDMaster, "GTotal");
    if (m_overtypedDue)
        return *m_overtypedDue;
    // Count and year cards pay with their uses: nothing is collected, after every reload.
    if (isUseCard(textOf(TCDMaster, "VIPType")))
        return {};
    return m_computedDue;
}

void CheckoutBill::openMember(qint64 memberAutId)
{
    CDVIP.open(QStringLiteral("select * from P_VIP where Aut_ID=?"), {memberAutId});
}

// ---- customer display --------------------------------------------------------------------------

void CheckoutBill::openDisplay()
{
    // The flag is cleared first, so a settled bill, a negative display type or a failed port
    // leaves it false, and sendDisplay and close do nothing.
    m_session.CustDisplayOpen = false;
    if (isSettled() || m_session.CustDisplayType < 0)
        return;
    devices::CustomerDisplay& display = m_session.customerDisplay();
    if (!display.OpenCom(m_session.CustDisplayType, m_session.CustDisplayPort)) {
        m_session.prompter().warn(QStringLiteral("提示"), QStringLiteral("初始化客显错误！"));
        return;
    }
    m_session.CustDisplayOpen = true;
    // Opens with the total caption, the customer name and a zero amount.
    sendDisplay(QStringLiteral("合计"), textOf(TCDMaster, "CName"), QStringLiteral("0.00"));
}

void CheckoutBill::sendDisplay(const QString& caption, const QString& value1, const QString& value2)
{
    if (m_session.CustDisplayOpen && m_session.CustDisplayType >= 0)
        m_session.customerDisplay().SendCom(m_session.CustDisplayPort, m_session.CustDisplayType, caption, value1,
                                            value2, Greeting);
}

void CheckoutBill::close()
{
    // Only a port opened by openDisplay is closed; the flag is cleared in every case.
    if (m_session.CustDisplayOpen)
        m_session.customerDisplay().CloseCom(m_session.CustDisplayType);
    m_session.CustDisplayOpen = false;
}

// ---- saving card and discount changes ----------------------------------------------------------

bool CheckoutBill::SaveBill()
{
    try {
        // The three datasets are applied in one transaction, so a conflict in any of them rolls
        // back all three.
        DatasetTransaction transaction(m_server);
        for (ClientDataset* dataset : {&TCDMaster, &TCDMasterRoom, &TCDDetail}) {
            // A row the server no longer finds as it was read: another desk changed the bill.
            if (transaction.apply(*dataset) != 0) {
                transaction.rollback();
                m_session.ShowMessageCode(QStringLiteral("1030"));
                return false;
            }
        }
        transaction.commit();
        return true;
    } catch (const remote::RemoteError& error) {
        // A lost answer the server did not keep was told the operator as such.
        if (!remote::isSettledLostSave(error))
            m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
}

bool CheckoutBill::saveOrUndo()
{
    if (SaveBill())
        return true;
    // Another desk may have split, merged or moved the bill meanwhile: it is shown as it is now.
    for (ClientDataset* dataset : {&TCDMaster, &TCDMasterRoom, &TCDDetail})
        dataset->cancelUpdates();
    m_session.RecalcBill(BillNo);
    LoadBill();
    return false;
}

bool CheckoutBill::saveAndReload()
{
    if (!saveOrUndo())
        return false;
    // A card or discount change alters the totals, so the bill is recalculated and reloaded after
    // a successful save.
    m_session.RecalcBill(BillNo);
    LoadBill();
    return true;
}

// Rooms take the bill's discount; lines too, except those with a price of their own (isCH),
// which go back to no discount.
void CheckoutBill::setMasterDiscount(Money rate)
{
    // The caller holds TCDMaster in edit, and this method leaves it for the caller to post. The
    // room and line loops move those datasets' cursors to their ends.
    TCDMaster.field(QStringLiteral("Discount")).setAsMoney(rate);
    for (TCDMasterRoom.first(); !TCDMasterRoom.eof(); TCDMasterRoom.next()) {
        TCDMasterRoom.edit();
        TCDMasterRoom.field(QStringLiteral("Discount")).setAsMoney(rate);
        TCDMasterRoom.post();
    }
    for (TCDDetail.first(); !TCDDetail.eof(); TCDDetail.next()) {
        // isCH lines take 1, so their total is the undiscounted price times amount.
        const Money lineRate = TCDDetail.field(QStringLiteral("isCH")).asBoolean() ? Money::fromWhole(1) : rate;
        TCDDetail.edit();
        TCDDetail.field(QStringLiteral("Discount")).setAsMoney(lineRate);
        TCDDetail.field(QStringLiteral("Total"))
            .setAsMoney(BillCalculator::discountedLineTotal(moneyOf(TCDDetail, "YPrice"), moneyOf(TCDDetail, "Amount"),
                                                            lineRate));
        TCDDetail.post();
    }
}

// ---- member card -------------------------------------------------------------------------------

bool CheckoutBill::attachCardByNumber(const QString& text)
{
    const QString number = text.trimmed();
    // Surrounding spaces are ignored, and an empty number, an unloaded bill or a settled bill
    // attaches nothing.
    if (number.isEmpty() || !isLoaded() || isSettled())
        return false;
    // The text may be a card number or a mobile number. A text matching two cards gives two rows
    // and is refused.
    CDVIP.open(QStringLiteral("Select * from P_VIP where P_VIP=? or VIPMobile=?"), {number, number});
    if (CDVIP.recordCount() != 1 || !checkCard())
        return refuseCard();
    return applyCard();
}

bool CheckoutBill::refuseCard()
{
    // Reopens the bill's own card, or closes CDVIP, so the refused card is not left as the open
    // member.
    openAttachedMember();
    return false;
}

void CheckoutBill::lookupOrShowMember()
{
    if (hasCard()) {
        // A missing dialog callback counts as a cancelled lookup.
        if (m_dialogs.editMember)
            m_dialogs.editMember(TCDMaster.field(QStringLiteral("VIPAut_ID")).asInteger(), true);
        return;
    }
    const qint64 found = m_dialogs.findMember ? m_dialogs.findMember() : 0;
    if (found > 0)
        attachCardById(found);
}

bool CheckoutBill::attachCardById(qint64 memberAutId)
{
    if (!isLoaded() || isSettled())
        return false;
    openMember(memberAutId);
    if (CDVIP.recordCount() != 1 || !checkCard())
        return refuseCard();
    return applyCard();
}

bool CheckoutBill::checkCard()
{
    auto refuse = [this](const char* code) {
        m_session.ShowMessageCode(QString::fromLatin1(code));
        return false;
    };
    // The checks run in order and stop at the first refusal, so the password is asked for only on
    // a card that is otherwise usable.
    if (textOf(CDVIP, "VIPStatus") != CardInUse)
        return refuse("2051");
    const Money times = moneyOf(CDVIP, "VIPTimes");
    const Money used = moneyOf(CDVIP, "VIPUseTimes");
    // A count card needs one use left per room row. For example, 10 uses with 8 used and 3 rooms
    // gives -1, which is refused.
    if (textOf(CDVIP, "VIPType") == CountCard && (times - used - Money::fromWhole(TCDMasterRoom.recordCount())).sign() < 0)
        return refuse("2098");
    if (times.sign() > 0 && used >= times)
        return refuse("2063");
    // The card expires only when isXQ is set. The last valid day is the EndDate day itself.
    if (CDVIP.field(QStringLiteral("isXQ")).asBoolean()
        && m_session.now().date() > CDVIP.field(QStringLiteral("EndDate")).asDateTime().date())
        return refuse("2064");
    const QString stored = textOf(CDVIP, "VIPPWD");
    if (!stored.isEmpty()) {
        const std::optional<QString> typed = m_dialogs.memberPassword ? m_dialogs.memberPassword() : std::nullopt;
        // A cancelled password prompt is refused with its own code, distinct from a wrong
        // password.
        if (!typed)
            return refuse("2034");
        if (*typed != unscramblePassword(stored))
            return refuse("2035");
    }
    return true;
}

bool CheckoutBill::applyCard()
{
    TCDMaster.edit();
    TCDMaster.field(QStringLiteral("P_VIP")).setAsString(textOf(CDVIP, "P_VIP"));
    TCDMaster.field(QStringLiteral("VIPAut_ID")).setAsInteger(CDVIP.field(QStringLiteral("Aut_ID")).asInteger());
    TCDMaster.field(QStringLiteral("VIPType")).setAsString(textOf(CDVIP, "VIPType"));
    TCDMaster.field(QStringLiteral("CName")).setAsString(textOf(CDVIP, "VIPName"));
    // The two phone numbers are stored together, separated by ';'.
    TCDMaster.field(QStringLiteral("CTel")).setAsString(textOf(CDVIP, "VIPMobile") + u';' + textOf(CDVIP, "VIPTel"));
    // The card's discount is written to the bill, its rooms and its lines, inside the same master
    // edit.
    setMasterDiscount(discountRate(CDVIP.field(QStringLiteral("Discount"))));
    TCDMaster.post();
    return saveAndReload();
}

bool CheckoutBill::detachCard()
{
    if (!isLoaded() || isSettled())
        return false;
    TCDMaster.edit();
    // Clearing VIPType also ends use-card pricing; a discount of 1 means no discount.
    for (const char* name : {"P_VIP", "VIPAut_ID", "CName", "CTel", "VIPType"})
        TCDMaster.field(QString::fromLatin1(name)).clear();
    setMasterDiscount(Money::fromWhole(1));
    TCDMaster.post();
    return saveAndReload();
}

// ---- discounts and the amount due --------------------------------------------------------------

QString CheckoutBill::Discount::logText() const
{
    return QStringLiteral("修改折扣，改折扣为:%1  备注:%2").arg(rate.toString(), reason);
}

std::optional<CheckoutBill::Discount> CheckoutBill::askDiscount()
{
    const QString reason = m_session.AskReason(1);
    if (reason.isEmpty())
        return std::nullopt;
    // The operator gives a reason first; cancelling either prompt gives no discount.
    const QString text = m_session.InputNumber(true, Money::fromWhole(-1));
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Money> rate = Money::parse(text);
    // Only rates from 0 to 1 are accepted. For example, 0.85 passes, while 1.2 or a negative rate
    // is refused with a message.
    if (!rate || rate->sign() < 0 || *rate > Money::fromWhole(1)) {
        m_session.ShowMessageCode(QStringLiteral("9197"));
        return std::nullopt;
    }
    return Discount{reason, *rate};
}

bool CheckoutBill::changeBillDiscount()
{
    if (!isLoaded() || isSettled())
        return false;
    const std::optional<Discount> discount = askDiscount();
    if (!discount)
        return false;
    TCDMaster.edit();
    // The reason is stored on the bill as its GathRemark.
    TCDMaster.field(QStringLiteral("GathRemark")).setAsString(discount->reason);
    setMasterDiscount(discount->rate);
    TCDMaster.post();
    // The log is written only after the save succeeds, so a refused change leaves no log entry.
    if (!saveOrUndo())
        return false;
    m_session.RecalcBill(BillNo);
    log(discount->logText());
    LoadBill();
    return true;
}

bool CheckoutBill::changeLineDiscount(int lineRow)
{
    // The row index is checked against the current line count before the cursor moves.
    if (!isLoaded() || isSettled() || lineRow < 0 || lineRow >= TCDDetail.recordCount())
        return false;
    TCDDetail.moveTo(lineRow);
    // A line with its own price takes no discount.
    if (TCDDetail.field(QStringLiteral("isCH")).asBoolean()) {
        m_session.ShowMessageCode(QStringLiteral("2080"));
        return false;
    }
    const std::optional<Discount> discount = askDiscount();
    if (!discount)
        return false;
    // Captured before the save, because saveOrUndo and LoadBill replace the dataset's rows. The
    // log goes to the line's room rather than the bill's main room.
    const QString lineBill = textOf(TCDDetail, "BNo");
    const QString lineRoom = textOf(TCDDetail, "R_ID");
    TCDDetail.edit();
    TCDDetail.field(QStringLiteral("DMemo")).setAsString(discount->reason);
    TCDDetail.field(QStringLiteral("Discount")).setAsMoney(discount->rate);
    TCDDetail.field(QStringLiteral("Total"))
        .setAsMoney(BillCalculator::discountedLineTotal(moneyOf(TCDDetail, "YPrice"), moneyOf(TCDDetail, "Amount"),
                                                        discount->rate));
    TCDDetail.post();
    if (!saveOrUndo())
        return false;
    m_session.RecalcBill(BillNo);
    m_session.AddBillLog(lineBill, lineRoom, discount->logText());
    LoadBill();
    return true;
}

bool CheckoutBill::overtypeAmountDue(const QString& text)
{
    if (!isLoaded() || isSettled())
        return false;
    const std::optional<Money> typed = Money::parse(text);
    // More than two decimals are refused, e.g. 12.345 rounds to 12.35 and differs. A negative
    // amount is accepted here but refused later by collectCash.
    if (!typed || typed->rounded(2) != *typed) {
        m_session.ShowMessageCode(QStringLiteral("9196"));
        return false;
    }
    m_overtypedDue = *typed;
    return true;
}

// ---- settlement --------------------------------------------------------------------------------

bool CheckoutBill::settle(SettlementKind kind)
{
    // The shift check comes before any dialog, so a refused shift asks the operator nothing.
    if (!isLoaded() || isSettled() || !shiftAllows(m_session))
        return false;
    // The guest's card was charged for an attempt that did not save; another kind would settle the
    // bill as well and leave that charge on no bill.
    if (kind != SettlementKind::Cash && keptApproval()) {
        m_session.ShowMessageCode(QStringLiteral("9343"));
        return false;
    }
    Settlement settlement;
    settlement.kind = kind;
    switch (kind) {
    case SettlementKind::Cash:
        if (!collectCash(settlement))
            return false;
        break;
    case SettlementKind::SignOff: {
        settlement.manager = m_dialogs.signOff ? m_dialogs.signOff() : std::nullopt;
        if (!settlement.manager)
            return false;
        settlement.logTexts << QStringLiteral("经理签单结账 : 工号:%1  经理名称:%2")
                                   .arg(settlement.manager->code, settlement.manager->name);
        break;
    }
    case SettlementKind::Free: {
        const QString reason = m_session.AskReason(1);
        if (reason.isEmpty())
            return false;
        settlement.remark = reason;
        settlement.logTexts << QStringLiteral(" 免单操作 : 原因:%1").arg(reason);
        break;
    }
    case SettlementKind::MemberCredit: {
        // The settlement goes ahead only when the operator confirms the question.
        if (!m_session.ShowMessageCode(QStringLiteral("2083"), true))
            return false;
        const QString member = textOf(TCDMaster, "P_VIP");
        if (member.isEmpty()) {
            m_session.ShowMessageCode(QStringLiteral("2081"));
            return false;
        }
        if (member == m_session.HouseCardNo) {
            m_session.ShowMessageCode(QStringLiteral("2082"));
            return false;
        }
        // Set to an empty string because writeSettlement writes *remark for this kind, which
        // clears GathRemark.
        settlement.remark = QString();
        settlement.logTexts << QStringLiteral(" 会员挂账 : 卡号:%1  持卡人:%2").arg(member, textOf(TCDMaster, "CName"));
        break;
    }
    case SettlementKind::Joint:
        if (!collectJoint(settlement))
            return false;
        break;
    }
    if (!commitSettlement(settlement))
        return false;
    // Saved, the cleared approval, the reload and the receipt follow only a committed settlement.
    // A failed commit keeps the approval for the next cash attempt.
    Saved = true;
    forgetApproval();
    LoadBill();
    // Only cash settlements print automatically, and only when PosPrint is on.
    if (kind == SettlementKind::Cash && m_session.PosPrint)
        printReceipt(true, nullptr);
    return true;
}

std::optional<BankApproval> CheckoutBill::keptApproval() const
{
    // Approvals live in the session, keyed by bill number, so they outlast this object.
    return m_session.keptBankApprovals().find(BillNo);
}

void CheckoutBill::keepApproval(const BankApproval& approval)
{
    m_session.keptBankApprovals().keep(BillNo, approval);
}

void CheckoutBill::forgetApproval()
{
    m_session.keptBankApprovals().forget(BillNo);
}

bool CheckoutBill::collectCash(Settlement& settlement)
{
    // A negative due amount, which only a typed amount can give, is refused before any payment is
    // taken.
    const Money due = amountDue();
    if (due.sign() < 0) {
        m_session.ShowMessageCode(QStringLiteral("9190"));
        return false;
    }
    settlement.collected = due;
    if (const std::optional<BankApproval> kept = keptApproval()) {
        // The guest's card was charged for an attempt that did not save: use that payment.
        if (kept->amount != due) {
            m_session.ShowMessageCode(QStringLiteral("9199"));
            return false;
        }
        m_session.ShowMessageCode(QStringLiteral("9198"));
        settlement.payWay = BankCardWay;
        settlement.bankReference = kept->reference;
    } else {
        const GathReturnAnswer answer = m_session.dialogs().askGathReturn(due);
        if (!answer.ok)
            return false;
        settlement.payWay = answer.payWay.isEmpty() ? CashWay : answer.payWay;
        settlement.bankReference = answer.bankRef;
        const std::optional<Money> tendered = Money::parse(answer.tendered);
        // The tendered cash is never recorded below the due amount. For example, with 86.50 due,
        // "100" gives 100, while "50" or unreadable text gives 86.50.
        settlement.tendered = tendered && *tendered > due ? *tendered : due;
        // The card charge is kept before the commit, so it survives a save that fails or whose
        // answer is lost.
        if (!answer.bankRef.isEmpty())
            keepApproval(BankApproval{answer.bankRef, due});
    }
    if (m_overtypedDue)
        settlement.logTexts << QStringLiteral("修改应收金额 : 原金额:%1  新金额:%2").arg(yuan(m_computedDue), yuan(due));
    if (!settlement.bankReference.isEmpty())
        settlement.logTexts << QStringLiteral("银联刷卡 : 金额:%1  参考号:%2").arg(yuan(due), settlement.bankReference);
    return true;
}

bool CheckoutBill::collectJoint(Settlement& settlement)
{
    // A joint settlement needs something to collect; zero or less is refused.
    if (amountDue().sign() <= 0) {
        m_session.ShowMessageCode(QStringLiteral("2084"));
        return false;
    }
    settlement.joint = m_dialogs.jointPayment
                           ? m_dialogs.jointPayment(moneyOf(TCDMaster, "Total"),
                                                    TCDMaster.field(QStringLiteral("VIPAut_ID")).asInteger())
                           : std::nullopt;
    if (!settlement.joint)
        return false;
    const JointPayment& parts = *settlement.joint;
    // Each part must be zero or more; the parts are not checked against the total here.
    for (Money part : {parts.cash, parts.voucher, parts.bankCard, parts.storedValue}) {
        if (part.sign() < 0) {
            m_session.ShowMessageCode(QStringLiteral("9194"));
            return false;
        }
    }
    // Only cash and bank card count as collected. For example, cash 50, voucher 20, bank card 30
    // and stored value 10 collect 80. Billing to a hotel account collects zero.
    settlement.collected = parts.hotelAccount.isEmpty() ? parts.cash + parts.bankCard : Money();
    const Money total = moneyOf(TCDMaster, "Total");
    // The log records the dialog's amount only when it was given and differs from the bill's
    // Total.
    if (parts.amount && *parts.amount != total)
        settlement.logTexts << QStringLiteral("联合结账修改金额 : 原金额:%1  新金额:%2  现金:%3  代金券:%4  银行卡:%5  储值卡:%6")
                                   .arg(yuan(total), yuan(*parts.amount), yuan(parts.cash), yuan(parts.voucher),
                                        yuan(parts.bankCard), yuan(parts.storedValue));
    settlement.logTexts << QStringLiteral(" 联合结账 收款方式 : ");
    return true;
}

void CheckoutBill::step(const QString& name)
{
    // Calls afterStep, if set, after each write. Anything it throws aborts the settlement inside
    // the transaction, like a failed write.
    if (afterStep)
        afterStep(name);
}

bool CheckoutBill::commitSettlement(const Settlement& settlement)
{
    try {
        DatasetTransaction transaction(m_server);
        try {
            writeSettlement(settlement);
            transaction.commit();
            return true;
        } catch (const SettlementRefused& refused) {
            // A refusal is rolled back explicitly, and the operator sees its own message instead
            // of the generic save error.
            transaction.rollback();
            m_session.ShowMessageCode(refused.code);
            if (refused.reload) {
                m_session.RecalcBill(BillNo);
                LoadBill();
                // Runs after the reload, so it compares against the bill as now stored.
                showCardAsItIs();
            }
            return false;
        }
    } catch (const std::exception& error) {
        // The transaction was rolled back; the bill on screen is as it was, ready for a retry.
        if (!remote::isSettledLostSave(error))
            m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
}

void CheckoutBill::writeSettlement(const Settlement& settlement)
{
    // Lines entered elsewhere since the bill was shown change what is due: recompute and compare.
    m_session.RecalcBill(BillNo);
    ClientDataset current;
    current.loadPacket(m_server.open(QStringLiteral("DPSQL1"),
                                     QStringLiteral("select Aut_ID,isFinish,GTotal,Total,CriedCardTotal,VIPAut_ID "
                                                    "from D_XFMaster where BNo=?"),
                                     {BillNo}));
    // A bill already settled or no longer found is refused, and the window reloads to show it as
    // it is.
    if (current.isEmpty() || current.field(QStringLiteral("isFinish")).asBoolean())
        throw SettlementRefused{QStringLiteral("9191"), true};
    // So does a card attached or taken off elsewhere: the card is booked as the stored bill names
    // it, and the payment split here was for the card shown here.
    const auto memberOf = [](const ClientDataset& rows) { return rows.field(QStringLiteral("VIPAut_ID")).asInteger(); };
    if (moneyOf(current, "GTotal") != m_computedDue || memberOf(current) != memberOf(TCDMaster))
        throw SettlementRefused{QStringLiteral("9192"), true};

    // isFinish needs no parameter. The five values below match the other five assignments in
    // order, and the bill's Aut_ID is appended last for the where clause.
    QStringList assignments{QStringLiteral("isFinish=true"), QStringLiteral("GType=?"), QStringLiteral("GathUser=?"),
                            QStringLiteral("GathDate=?"), QStringLiteral("BCAut_ID=?"), QStringLiteral("GTotal=?")};
    QDateTime now = m_session.now();
    // Milliseconds are dropped, e.g. 14:03:27.845 is stored as 14:03:27, and the same time is
    // passed to the service lines.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    QVariantList values{int(settlement.kind), m_session.UserName, now, m_session.ShiftAutID, amount(settlement.collected)};
    auto assign = [&](const char* column, const QVariant& value) {
        assignments << QStringLiteral("%1=?").arg(QString::fromLatin1(column));
        values << value;
    };
    // The stored value booked to the card is the bill's own unless a joint payment sets it.
    Money storedValue = moneyOf(current, "CriedCardTotal");
    switch (settlement.kind) {
    case SettlementKind::Cash:
        assign("GWay", settlement.payWay);
        // A card payment records the reference and the collected amount; only a cash payment
        // records what was tendered.
        if (!settlement.bankReference.isEmpty()) {
            assign("BankCardNo", settlement.bankReference);
            assign("BankCardTotal", amount(settlement.collected));
        } else {
            assign("CashTotal", amount(settlement.tendered));
        }
        break;
    case SettlementKind::SignOff:
        assign("GWay", QString());
        assign("QEID", settlement.manager->code);
        assign("QEName", settlement.manager->name);
        break;
    case SettlementKind::Free:
    case SettlementKind::MemberCredit:
        assign("GWay", QString());
        assign("GathRemark", *settlement.remark);
        break;
    case SettlementKind::Joint: {
        const JointPayment& parts = *settlement.joint;
        // A hotel account replaces all the part amounts; only the account is written.
        if (!parts.hotelAccount.isEmpty()) {
            assign("HotelID", parts.hotelAccount);
            break;
        }
        assign("CashTotal", amount(parts.cash));
        assign("TicketTotal", amount(parts.voucher));
        assign("TicketNo", parts.voucherNo);
        assign("BankCardTotal", amount(parts.bankCard));
        assign("BankCardNo", parts.bankCardNo);
        assign("CriedCardTotal", amount(parts.storedValue));
        assign("CriedCardNo", parts.storedValueCardNo);
        storedValue = parts.storedValue;
        break;
    }
    }
    values << current.field(QStringLiteral("Aut_ID")).value();
    // Two cashiers may settle the same bill: only the first finds it open.
    const int settled = m_server.execute(
        QStringLiteral("DPSQL1"),
        QStringLiteral("Update D_XFMaster set %1 where Aut_ID=? and isFinish=false").arg(assignments.join(u',')), values);
    // Another desk updating the same bill makes the count zero, and the whole transaction is
    // refused.
    if (settled != 1)
        throw SettlementRefused{QStringLiteral("9191"), true};
    step(QStringLiteral("master"));

    // A service still running ends with the bill, its technician free, as the consumption
    // window's stop would end it; its amount is the line's and does not change with the minutes.
    TimedServiceLines(m_session, m_server).writeEndOfBill(BillNo, now);
    step(QStringLiteral("services"));

    // The room rows are marked settled with GType -1, which has no settlement kind label.
    m_server.execute(QStringLiteral("DPSQL2"),
                     QStringLiteral("Update D_XFMasterRoom set isFinish=true,GType=-1 where BNo=?"), {BillNo});
    step(QStringLiteral("rooms"));

    // Every room still held by this bill is free again, not only the bill's main room.
    m_server.execute(QStringLiteral("DPSQL"),
                     QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and BNo=?"),
                     {m_session.BranchID, BillNo});
    step(QStringLiteral("freeRooms"));

    // Booked after every bill write, so a card refusal rolls back the master update, services and
    // room changes too.
    bookCard(storedValue);
    step(QStringLiteral("card"));

    // Logs are written last and inside the transaction, so a refused settlement leaves none.
    for (const QString& text : settlement.logTexts)
        log(text);
    step(QStringLiteral("log"));
}

// Books the bill onto the card of the member the stored bill names (what the window shows may be
// a card typed in error since), relative to what the card holds now, so that a top-up made
// meanwhile on another workstation is kept, and never below a zero balance.
void CheckoutBill::bookCard(Money settledStoredValue)
{
    // The card was checked when it was attached; it may have been reported lost, stopped, removed or
    // given another type since, and then neither its stored value nor its uses pay: the bill is shown
    // again with the card as it is.
    switch (MemberLedger(m_session, m_server).bookBill(BillNo, settledStoredValue)) {
    // No card to book, or a successful booking, lets the settlement go on.
    case CardBookingResult::Booked:
    case CardBookingResult::NoMember:
        return;
    // A card that changed state or type since it was attached causes a reload, so the bill is
    // shown with the card as it is. A low balance or exhausted uses leave the bill on screen
    // unchanged.
    case CardBookingResult::CardNotInUse:
        throw SettlementRefused{QStringLiteral("2051"), true};
    case CardBookingResult::NotStoredValueCard:
        throw SettlementRefused{QStringLiteral("9380"), true};
    case CardBookingResult::BalanceTooLow:
        throw SettlementRefused{QStringLiteral("9193"), false};
    case CardBookingResult::UsesExceeded:
        throw SettlementRefused{QStringLiteral("2098"), false};
    }
}

void CheckoutBill::log(const QString& text)
{
    // Logs to the bill's main room as currently loaded.
    m_session.AddBillLog(textOf(TCDMaster, "BNo"), textOf(TCDMaster, "R_ID"), text);
}

// ---- terminal void and printing ----------------------------------------------------------------

void CheckoutBill::voidBankPayment()
{
    // The void callback returns the voided reference; an empty one means nothing was voided.
    const QString reference = bankVoid ? bankVoid() : QString();
    if (reference.isEmpty())
        return;
    // The guest's money of that payment went back: the bill it was kept for charges the card afresh
    // at its next settlement. Another bill's approval, or this bill's of another reference, stays.
    const QString text = QStringLiteral("银联撤销 : 参考号:%1").arg(reference);
    const std::optional<QString> voidedBill = m_session.keptBankApprovals().forgetVoided(reference);
    // A void whose approval belonged to another bill is logged there with no room. Otherwise it is
    // logged on this bill if one is loaded.
    if (voidedBill && *voidedBill != BillNo)
        m_session.AddBillLog(*voidedBill, QString(), text);
    else if (isLoaded())
        log(text);
}

void CheckoutBill::printReceipt(bool direct, QWidget* window)
{
    if (!isLoaded())
        return;
    // Both room datasets are re-read so the receipt shows the rows as updated by the settlement.
    // TCDMaster was already reloaded by settle.
    TCDMasterRoom.refresh();
    TCDMasterRoom1.refresh();
    PrintRequest request;
    request.templateNumber = ReceiptTemplate;
    request.direct = direct;
    request.sourceWindow = window;
    request.datasets = {{QStringLiteral("TCDLog"), &TCDLog},
                        {QStringLiteral("TCDDetail"), &TCDDetail},
                        {QStringLiteral("TCDMasterRoom"), &TCDMasterRoom},
                        {QStringLiteral("TCDMasterRoom1"), &TCDMasterRoom1},
                        {QStringLiteral("TCDMaster"), &TCDMaster}};
    // The summary and the received amount are empty and zero for a bill that is not settled.
    request.variables.insert(QStringLiteral("PaidSummary"), paidSummary());
    request.variables.insert(QStringLiteral("Received"), yuan(receivedAmount()));
    m_session.PrintWithTemplate(request);
}

} // namespace kv::frontdesk
