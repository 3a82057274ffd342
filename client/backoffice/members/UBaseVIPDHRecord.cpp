/*
 * Builds the points redemption window on MemberVoucherWindow, adding a points box and stacked
 * pages chosen by the kind combo. FormShow reloads the goods list from B_Goods before the base
 * show. clearInputs resets the inputs and caps the points box at the member's redeemable points.
 * book gathers the inputs into a Redemption, which the ledger checks and then books.
 */
#include "members/MemberWindowParts.h"
#include "members/UBaseVIPDHRecord.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/MemberLedger.h"
#include "framework/rules/MemberWords.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>

#include <cmath>

namespace kv::members {

namespace {

// Role that holds each goods row's G_ID beside its AG_ID in the default user role, so findGoods
// can match the code the finder returns.
constexpr int GoodsCodeRole = Qt::UserRole + 1;

// Lays widgets in one margin-free horizontal strip, with a trailing stretch that keeps them packed
// to the left.
QWidget* row(QWidget* parent, const QList<QWidget*>& widgets)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return line;
}

} // namespace

TFrmBaseVIPDHRecord::TFrmBaseVIPDHRecord(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : MemberVoucherWindow(session, dm, QStringLiteral("VIPDHRecord"), parent)
{
    setObjectName(QStringLiteral("FrmBaseVIPDHRecord"));
    setWindowTitle(QStringLiteral("积分兑换"));
    edtPRecord = named(new QLineEdit(this), "edtPRecord");
    edtPRecord->setAlignment(Qt::AlignRight);
    addInput(0, 0, "lblPRecord", QStringLiteral("兑换积分:"), edtPRecord);

    m_pages = named(new QStackedWidget(this), "PCDH");
    auto* gift = named(new QWidget(m_pages), "tsGift");
    cbGoods = named(new QComboBox(gift), "cbGoods");
    cbGoods->setMinimumWidth(200);
    QPushButton* find = namedButton("btnFindGoods", QStringLiteral("查找"), gift);
    connect(find, &QPushButton::clicked, this, &TFrmBaseVIPDHRecord::findGoods);
    edtAmount = positiveAmountBox(gift, "edtAmount");
    edtAmount->setMaximumWidth(80);
    auto* giftLayout = new QHBoxLayout(gift);
    giftLayout->setContentsMargins(0, 0, 0, 0);
    giftLayout->addWidget(row(gift, {named(new QLabel(QStringLiteral("赠品:"), gift), "lblGoods"), cbGoods, find,
                                     named(new QLabel(QStringLiteral("数量:"), gift), "lblAmount"), edtAmount}));
    auto* value = named(new QWidget(m_pages), "tsMoney");
    edtSJMoney = positiveAmountBox(value, "edtSJMoney");
    auto* valueLayout = new QHBoxLayout(value);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->addWidget(row(value, {named(new QLabel(QStringLiteral("兑换储值金额:"), value), "lblSJMoney"), edtSJMoney}));
    m_pages->addWidget(gift);
    m_pages->addWidget(value);
    // This blank third page shows for any kind other than the first two.
    m_pages->addWidget(new QWidget(m_pages));
    inputGrid()->addWidget(m_pages, 1, 0, 1, 4);

    connect(kindBox(), &QComboBox::currentIndexChanged, this, &TFrmBaseVIPDHRecord::kindChosen);
    resize(640, sizeHint().height());
}

int TFrmBaseVIPDHRecord::shownPage() const
{
    return m_pages->currentIndex();
}

void TFrmBaseVIPDHRecord::FormShow()
{
    // The list is rebuilt on every show. Each item's data is AG_ID, and G_ID sits under
    // GoodsCodeRole.
    cbGoods->clear();
    ClientDataset goods;
    goods.setConnection(&m_dm.SocketCon());
    goods.open(QStringLiteral("select AG_ID,G_ID,G_Name from B_Goods order by G_Name"));
    for (goods.first(); !goods.eof(); goods.next()) {
        cbGoods->addItem(goods.field(QStringLiteral("G_Name")).asString(), goods.field(QStringLiteral("AG_ID")).asInteger());
        cbGoods->setItemData(cbGoods->count() - 1, goods.field(QStringLiteral("G_ID")).asString(), GoodsCodeRole);
    }
    MemberVoucherWindow::FormShow();
}

void TFrmBaseVIPDHRecord::kindChosen()
{
    const int kind = kindBox()->currentIndex();
    // Indexes 0 and 1 pick their own pages. Every other index, including -1 when nothing is
    // chosen, picks the blank page 2.
    m_pages->setCurrentIndex(kind == 0 ? 0 : kind == 1 ? 1 : 2);
}

void TFrmBaseVIPDHRecord::clearInputs()
{
    // Whole points, up to what the member can redeem.
    const Money redeemable = CDVIP.isEmpty() ? Money() : CDVIP.field(QStringLiteral("VIPNoRecord")).asMoney();
    // VIPNoRecord is turned into whole points by integer division of its units, then capped at
    // 999999999 to fit an int. For example, 1234.56 points allow up to 1234. Zero or negative
    // redeemable points leave only 0 valid.
    const int most = redeemable.sign() > 0 ? int(std::min<qint64>(redeemable.units() / Money::UnitsPerWhole, 999999999)) : 0;
    edtPRecord->setValidator(new QIntValidator(0, most, edtPRecord));
    edtPRecord->clear();
    // No goods is selected after a reset, so book() sends goods id 0 unless the operator chooses
    // one.
    cbGoods->setCurrentIndex(-1);
    edtAmount->clear();
    edtSJMoney->clear();
    kindChosen();
    edtPRecord->setFocus();
}

void TFrmBaseVIPDHRecord::findGoods()
{
    const QString code = m_session.FindGoods(QString(), false);
    // An empty code means the finder closed without a choice. A code not in the list leaves the
    // selection as it was.
    if (code.isEmpty())
        return;
    const int index = cbGoods->findData(code, GoodsCodeRole);
    if (index >= 0)
        cbGoods->setCurrentIndex(index);
}

bool TFrmBaseVIPDHRecord::book(MemberLedger& ledger)
{
    Redemption redemption;
    redemption.memberAutId = MemberAutID;
    redemption.points = amountOf(edtPRecord);
    redemption.kind = kindBox()->currentText();
    redemption.memo = memoBox()->text();
    redemption.branch = branchBox()->currentText();
    // The kind is compared by its text. The gift kind fills goods and quantity; any other kind
    // fills the credited amount instead.
    if (redemption.kind == GiftRedemptionRemark) {
        redemption.giftGoodsId = cbGoods->currentIndex() >= 0 ? cbGoods->currentData().toLongLong() : 0;
        redemption.giftQuantity = amountOf(edtAmount);
    } else {
        redemption.credited = amountOf(edtSJMoney);
    }
    // checkRedemption's result and the booking call both go to bookUnlessRefused, whose result is
    // what book() returns.
    return bookUnlessRefused(ledger.checkRedemption(redemption), [&] { return ledger.redeemPoints(redemption); });
}

} // namespace kv::members
