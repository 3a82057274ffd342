/*
 * Tops up one member's stored value and prints the slip. The operator types the amount paid and
 * the amount credited; book checks them through the ledger and the shift gate, then books the
 * top-up and keeps any points voucher it created. afterSaved reopens CDMoney and CDRecord on the
 * booked vouchers and prints them. A print before saving builds a one-row CDMoney from the typed
 * values instead. clearInputs empties the boxes and both datasets for the next top-up.
 */
#include "members/MemberWindowParts.h"
#include "members/UBaseVIPMoney.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/ShiftGate.h"
#include "framework/grids/PatternParts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace kv::members {

namespace {

// The print template number used for every top-up slip.
const QString TopUpTemplate = QStringLiteral("883005");

} // namespace

TFrmBaseVIPMoney::TFrmBaseVIPMoney(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : MemberVoucherWindow(session, dm, QStringLiteral("VIPMoney"), parent)
{
    setObjectName(QStringLiteral("FrmBaseVIPMoney"));
    setWindowTitle(QStringLiteral("会员充值"));
    setProperty("Tag", 3005);
    prepareDataset(CDMoney, QStringLiteral("CDMoney"), QStringLiteral("DPSQL2"), dm);
    prepareDataset(CDRecord, QStringLiteral("CDRecord"), QStringLiteral("DPSQL4"), dm);

    edtPMoney = wholeAmountBox(this, "edtPMoney");
    edtSJMoney = wholeAmountBox(this, "edtSJMoney");
    // The credited amount follows the amount paid until the operator changes it.
    connect(edtPMoney, &QLineEdit::textEdited, edtSJMoney, &QLineEdit::setText);
    addInput(0, 0, "lblPMoney", QStringLiteral("充值金额:"), edtPMoney);
    addInput(0, 1, "lblSJMoney", QStringLiteral("实充金额:"), edtSJMoney);

    QPushButton* printButton = namedButton("btnPrint", QStringLiteral("打印"), this);
    connect(printButton, &QPushButton::clicked, this, &TFrmBaseVIPMoney::print);
    addButton(printButton);
    resize(620, sizeHint().height());
}

TopUpRequest TFrmBaseVIPMoney::request() const
{
    // Field order follows TopUpRequest: member, paid, credited, kind, memo, branch.
    return {MemberAutID, amountOf(edtPMoney), amountOf(edtSJMoney), kindBox()->currentText(), memoBox()->text(),
            branchBox()->currentText()};
}

void TFrmBaseVIPMoney::clearInputs()
{
    edtPMoney->clear();
    edtSJMoney->clear();
    m_pointsVoucherNo.clear();
    // A query that matches no row opens the columns empty, so a print before the next saving
    // cannot show the previous voucher.
    CDMoney.open(QStringLiteral("select * from P_VIPMoney where 1<>1"));
    CDRecord.open(QStringLiteral("select * from P_VIPRecord where 1<>1"));
    edtPMoney->setFocus();
}

bool TFrmBaseVIPMoney::book(MemberLedger& ledger)
{
    const TopUpRequest typed = request();
    // A non-empty refusal is a message code; it is shown and nothing is booked.
    if (const QString refusal = ledger.checkTopUp(typed); !refusal.isEmpty()) {
        m_session.ShowMessageCode(refusal);
        return false;
    }
    // The shift check comes after the ledger's checks and before anything is booked.
    if (!shiftAllows(m_session))
        return false;
    // The lambda's return value is the booked voucher number; the points voucher number is kept
    // for afterSaved.
    return bookUnlessRefused({}, [&] {
        const TopUpBooked booked = ledger.topUp(typed);
        m_pointsVoucherNo = booked.pointsVoucherNo;
        return booked.voucherNo;
    });
}

void TFrmBaseVIPMoney::afterSaved()
{
    CDMoney.open(QStringLiteral("select * from P_VIPMoney where PYID=?"), {savedVoucherNo()});
    // With no points voucher, CDRecord stays as it was last opened.
    if (!m_pointsVoucherNo.isEmpty())
        CDRecord.open(QStringLiteral("select * from P_VIPRecord where PYID=?"), {m_pointsVoucherNo});
    print();
}

void TFrmBaseVIPMoney::showTypedVoucher()
{
    const TopUpRequest typed = request();
    CDMoney.open(QStringLiteral("select * from P_VIPMoney where 1<>1"));
    CDMoney.append();
    const auto set = [this](const char* field, const QVariant& value) { CDMoney.field(QLatin1String(field)).setValue(value); };
    // The slip's closing balance is the stored balance plus the credited amount, not the amount
    // paid: with 100 held, 60 paid and 50 credited, TotalMoney is 150.
    const Money before = CDVIP.field(QStringLiteral("VIPMoney")).asMoney();
    set("P_Date", m_session.now());
    set("PAut_ID", MemberAutID);
    set("P_VIP", CDVIP.field(QStringLiteral("P_VIP")).asString());
    set("VIPMoney", QVariant::fromValue(before));
    set("P_Money", QVariant::fromValue(typed.paid));
    set("SJMoney", QVariant::fromValue(typed.credited));
    set("TotalMoney", QVariant::fromValue(before + typed.credited));
    set("PRemark", typed.kind);
    set("PMemo", typed.memo);
    set("EFD", typed.branch);
    set("Operator", m_session.UserName);
    // The row carries no voucher number, since nothing has been booked yet.
    CDMoney.post();
}

void TFrmBaseVIPMoney::print()
{
    // Without a loaded member there is nothing to print.
    if (CDVIP.isEmpty())
        return;
    // Before saving, the slip shows the typed values; after saving, it shows the rows afterSaved
    // opened.
    if (!saved())
        showTypedVoucher();
    PrintRequest printRequest;
    printRequest.templateNumber = TopUpTemplate;
    printRequest.sourceWindow = this;
    printRequest.datasets = {{QStringLiteral("CDVIP"), &CDVIP}, {QStringLiteral("CDRecord"), &CDRecord},
                             {QStringLiteral("CDMoney"), &CDMoney}};
    m_session.PrintWithTemplate(printRequest);
}

} // namespace kv::members
