// The checkout receipt printed from its shipped template: its lines, the room charge and the
// discount add up to the amount due, the opening shows its time of day, a return keeps its
// sign, and a cash settlement shows the cash taken and the change.
#include "checkout/CheckoutTestSupport.h"
#include "framework/printing/SeedTemplates.h"
#include "framework/printing/UPrintDesign.h"
#include "report/template/PageModel.h"

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

class Receipt : public CheckoutTest {
protected:
    // The receipt's page as the print window lays it out from the checkout's request.
    report::Page printedPage(const PrintRequest& request)
    {
        installSeedTemplates(session());
        TFrmPrintDesign window(session());
        window.setRequest(request);
        window.PrepareForForm(request.templateNumber);
        window.show();
        window.ShowOrPrint(TFrmPrintDesign::ShowMode::Load);
        const report::PageModel& model = window.pages();
        EXPECT_TRUE(model.warnings.isEmpty()) << model.warnings.join(u'\n').toStdString();
        return model.pages.empty() ? report::Page() : model.pages.front();
    }

    // The amounts printed by one item of a band of the template, in the order printed.
    static QList<Money> amountsOf(const report::Page& page, report::BandKind band, int item)
    {
        QList<Money> amounts;
        for (const report::PageItem& printed : page.items) {
            if (printed.band == band && printed.source == item)
                amounts << Money::parse(printed.text).value_or(Money::fromWhole(-999999));
        }
        return amounts;
    }
};

} // namespace

TEST_F(Receipt, ItsLinesRoomChargeAndDiscountAddUpToTheAmountDue)
{
    session().PosPrint = true;
    QList<PrintRequest> printed;
    session().dialogs().printWithTemplate = [&printed](const PrintRequest& request) { printed << request; };
    openWorkedBill();     // 95 minutes, two persons at 10, discount 0.9, 2 x 25
    addLine("25", "-1");  // one returned
    auto checkout = this->checkout();
    checkout->show();
    answers.changeWindow.push_back({true, QStringLiteral("200"), QString(), QStringLiteral("现金"), QString()});
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));
    ASSERT_EQ(printed.size(), 1);

    const report::Page page = printedPage(printed.first());

    using report::BandKind;
    const QList<Money> lines = amountsOf(page, BandKind::Master, 3);
    const QList<Money> room = amountsOf(page, BandKind::MasterFooter, 1);
    const QList<Money> discount = amountsOf(page, BandKind::MasterFooter, 6);
    const QList<Money> due = amountsOf(page, BandKind::MasterFooter, 8);
    ASSERT_EQ(lines, (QList<Money>{money("50"), money("-25")}));
    ASSERT_EQ(room, QList<Money>{money("140")});
    ASSERT_EQ(discount, QList<Money>{money("16.5")});
    ASSERT_EQ(due, QList<Money>{billMoney("Total")});
    EXPECT_EQ(lines[0] + lines[1] + room[0] - discount[0], due[0]);

    const QString texts = page.texts().join(u'|');
    for (const QString& expected : {QStringLiteral("开台：2024-03-05 12:32"), QStringLiteral("房费（计时95分钟）"),
                                    QStringLiteral("|-1|"), QStringLiteral("现金：200.00    找零：51.00")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " not in " << texts.toStdString();
}

namespace {

// One settlement kind of the worked bill (171 due) and what its receipt says of the payment.
struct PaidCase {
    const char* name;
    SettlementKind kind;
    const char* received;          // 实收金额
    const char* inWords;           // 大写
    QStringList lines;             // the payment lines
};

class ReceiptOfEachKind : public Receipt, public ::testing::WithParamInterface<PaidCase> {};

} // namespace

// The receipt says how the bill was paid: each kind with its amounts, and what was received in
// figures and in capitals, stored value and joint payments included.
TEST_P(ReceiptOfEachKind, SaysHowTheBillWasPaid)
{
    const PaidCase& row = GetParam();
    const qint64 member = openStoredValueBill("500");
    Q_UNUSED(member);
    answers.manager = ManagerSignature{QStringLiteral("M001"), QStringLiteral("王经理")};
    answers.reason = QStringLiteral("老客户优惠");
    client.ui.prompter->answers = {true};
    JointPayment joint;
    if (QString::fromLatin1(row.name) == u"stored value") {
        joint.storedValue = money("171");
        joint.storedValueCardNo = QStringLiteral("V1");
    } else {
        joint.cash = money("71");
        joint.bankCard = money("90");
        joint.bankCardNo = QStringLiteral("6222");
        joint.voucher = money("10");
        joint.voucherNo = QStringLiteral("Q1");
    }
    answers.joint = joint;
    if (QString::fromLatin1(row.name) == u"bank card")
        answers.changeWindow.push_back({true, QString(), QString(), QStringLiteral("银联刷卡"), QStringLiteral("REF1")});
    else
        answers.changeWindow.push_back({true, QStringLiteral("200"), QString(), QStringLiteral("现金"), QString()});
    QList<PrintRequest> printed;
    session().dialogs().printWithTemplate = [&printed](const PrintRequest& request) { printed << request; };
    auto checkout = this->checkout();
    checkout->show();
    ASSERT_TRUE(checkout->settle(row.kind)) << client.ui.prompter->texts().join(u'|').toStdString();
    printed.clear();
    checkout->printReceipt(true, nullptr);
    ASSERT_EQ(printed.size(), 1);

    const report::Page page = printedPage(printed.first());

    EXPECT_EQ(amountsOf(page, report::BandKind::MasterFooter, 10), QList<Money>{money(row.received)});
    const QString texts = page.texts().join(u'|');
    EXPECT_TRUE(texts.contains(QStringLiteral("大写：") + QString::fromUtf8(row.inWords))) << texts.toStdString();
    for (const QString& line : row.lines)
        EXPECT_TRUE(texts.contains(line)) << line.toStdString() << " not in " << texts.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReceiptOfEachKind,
    ::testing::Values(
        PaidCase{"cash", SettlementKind::Cash, "171", "壹佰柒拾壹圆整", {QStringLiteral("现金：200.00    找零：29.00")}},
        PaidCase{"bank card", SettlementKind::Cash, "171", "壹佰柒拾壹圆整", {QStringLiteral("银行卡：171.00")}},
        PaidCase{"stored value", SettlementKind::Joint, "171", "壹佰柒拾壹圆整",
                 {QStringLiteral("储值卡 V1：171.00"), QStringLiteral("储值卡余额：329.00")}},
        PaidCase{"joint", SettlementKind::Joint, "171", "壹佰柒拾壹圆整",
                 {QStringLiteral("现金：71.00"), QStringLiteral("银行卡 6222：90.00"), QStringLiteral("代金券 Q1：10.00")}},
        PaidCase{"sign-off", SettlementKind::SignOff, "0", "圆整", {QStringLiteral("经理签单：王经理")}},
        PaidCase{"free", SettlementKind::Free, "0", "圆整", {QStringLiteral("免单：老客户优惠")}},
        PaidCase{"member credit", SettlementKind::MemberCredit, "0", "圆整", {QStringLiteral("会员挂账：V1")}}),
    [](const ::testing::TestParamInfo<PaidCase>& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.replace(u' ', u'_').replace(u'-', u'_');
        return name.toStdString();
    });
