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
