// The bank card terminal: the request frames, how replies are judged, and the window against a
// fake terminal on a pseudo-terminal.
#include "client/ClientTestSupport.h"
#include "common/PseudoTerminal.h"
#include "devices/BankTerminal.h"
#include "frontdesk/checkout/bankpos/UBankPos.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace kv;
using namespace kv::devices;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

// Strips the spaces and reads the pairs as hex, so each expected frame below is written byte by
// byte as it goes on the wire.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A sale, the smallest amount, a void and the nine-digit 999999999; each frame is 23 bytes, the
// count received() waits for by default.
TEST(BankFrames, AreTheTerminalsRequestBytes)
{
    EXPECT_EQ(bankRequestFrame(BankTransaction::Sale, 5678), hex("02 00 18 30 30 30 30 30 30 30 30 30 30 30 30 35 36 37 38 32 30 03 15"));
    EXPECT_EQ(bankRequestFrame(BankTransaction::Sale, 1), hex("02 00 18 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 31 32 30 03 18"));
    EXPECT_EQ(bankRequestFrame(BankTransaction::Void, 2550), hex("02 00 18 31 30 30 30 30 30 30 30 30 30 30 30 32 35 35 30 32 30 03 1a"));
    EXPECT_EQ(bankRequestFrame(BankTransaction::Sale, 999999999), hex("02 00 18 30 30 30 30 30 30 30 39 39 39 39 39 39 39 39 39 32 30 03 10"));
}

// The terminal's reply as the fake sends it: STX, BCD length 46, the code echoed, the response,
// the amount, filler, the reference, ETX and the XOR of everything after STX.
QByteArray reply(const char* response, const QByteArray& reference = "REF00000000000000042")
{
    QByteArray frame;
    // With a two-character response, the echoed '0' through the reference make 1 + 2 + 15 + 8 + 20
    // = 46 bytes, the stated length; with STX, two length bytes, ETX and the check the frame is
    // 51, so left(40) and left(30) cut into the reference.
    frame.append(char(0x02)).append(char(0x00)).append(char(0x46)).append('0').append(response);
    // Truncation is on: a short reference is padded with spaces and a long one cut, keeping the
    // field at 20 bytes.
    frame.append(QByteArray(15, '0')).append(QByteArray(8, '0')).append(reference.leftJustified(20, ' ', true));
    frame.append(char(0x03));
    char check = 0;
    for (qsizetype i = 1; i < frame.size(); ++i)
        check = char(check ^ frame.at(i));
    return frame.append(check);
}

// "00" approves and keeps the reference, another code declines and keeps the code, a 40-byte cut
// is no valid reply, and a bad check byte only sets checkFailed.
TEST(BankReplies, AreJudgedByTheirCodeAndLength)
{
    const BankReply approved = parseBankReply(reply("00"));
    EXPECT_EQ(approved.status, BankReply::Status::Approved);
    EXPECT_EQ(approved.reference, QStringLiteral("REF00000000000000042"));
    EXPECT_FALSE(approved.checkFailed);
    const BankReply declined = parseBankReply(reply("01"));
    EXPECT_EQ(declined.status, BankReply::Status::Declined);
    EXPECT_EQ(declined.responseCode, QStringLiteral("01"));
    EXPECT_EQ(parseBankReply(reply("00").left(40)).status, BankReply::Status::NoValidReply);
    QByteArray wrongCheck = reply("00");
    wrongCheck.back() = char(wrongCheck.back() ^ 0x01);
    const BankReply checked = parseBankReply(wrongCheck);
    EXPECT_EQ(checked.status, BankReply::Status::Approved) << "decided on the code, as the terminal meant it";
    EXPECT_TRUE(checked.checkFailed);
    EXPECT_FALSE(isCompleteBankFrame(reply("00").left(30)));
    EXPECT_TRUE(isCompleteBankFrame(reply("00")));
}

// SetUp stores the fresh pseudo-terminal's slave side as the Pos Port, so each window made later
// opens the fake end that the test drives.
class FakeTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(terminal.isOpen());
        client.session.WriteIniText(QStringLiteral("BankPos.ini"), QStringLiteral("Pos"), QStringLiteral("Port"),
                                    terminal.slaveName());
    }

    // What the window sent, once count bytes came (the sale goes on the first 500 ms tick).
    QByteArray received(qsizetype count = 23, int timeoutMs = 3000)
    {
        // Bytes are gathered across polls since a frame may come in pieces; on timeout whatever
        // came is returned, possibly nothing, which is how the tests show that no request went
        // out.
        QByteArray bytes;
        (void)QTest::qWaitFor([&] {
            bytes += terminal.readAvailable();
            return bytes.size() >= count;
        }, timeoutMs);
        return bytes;
    }

    // The window hides itself once it has judged a reply; the 5 s bound makes a stuck window fail
    // instead of hanging.
    bool closes(TFrmBankPos& window) { return QTest::qWaitFor([&] { return !window.isVisible(); }, 5000); }

    ClientSession client;
    PseudoTerminal terminal;
};

TEST_F(FakeTerminal, RepliesDecideTheSale)
{
    struct Scenario {
        const char* name;
        QList<QByteArray> pieces;
        int gapMs;   // between the pieces
        bool approved;
        bool warned;
    };
    const QByteArray approve = reply("00");
    QByteArray wrongCheck = approve;
    wrongCheck.back() = char(wrongCheck.back() ^ 0x01);
    // The split replies cut the 51-byte frame into 30 and 21 bytes; the 300 ms pause checks that
    // the window keeps collecting across a gap, and the 40-byte reply never completes.
    const Scenario scenarios[] = {
        {"approve", {approve}, 0, true, false},
        {"decline", {reply("01")}, 0, false, true},
        {"split reply", {approve.left(30), approve.mid(30)}, 50, true, false},
        {"split reply with a pause", {approve.left(30), approve.mid(30)}, 300, true, false},
        {"short reply", {approve.left(40)}, 0, false, true},
        {"wrong check byte", {wrongCheck}, 0, true, false},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        client.ui.prompter->prompts.clear();
        TFrmBankPos window(client.session);
        window.AmountFen = QStringLiteral("5678");
        window.show();
        // The reply is written only after the request is read, so it answers a sale already sent.
        EXPECT_EQ(received(), bankRequestFrame(BankTransaction::Sale, 5678));
        for (const QByteArray& piece : scenario.pieces) {
            terminal.write(piece);
            QTest::qWait(scenario.gapMs);
        }
        ASSERT_TRUE(closes(window));
        EXPECT_EQ(window.bOK, scenario.approved);
        EXPECT_EQ(window.CardRef, scenario.approved ? QStringLiteral("REF00000000000000042") : QString());
        EXPECT_EQ(window.AmountText, scenario.approved ? QStringLiteral("56.78") : QString());
        EXPECT_EQ(!client.ui.prompter->messages().isEmpty(), scenario.warned);
        // 200 ms of silence after the close shows the sale went once, also when the reply came in
        // pieces.
        EXPECT_TRUE(received(1, 200).isEmpty()) << "one request only";
    }
}

TEST_F(FakeTerminal, ADeclineShowsItsCode)
{
    TFrmBankPos window(client.session);
    window.AmountFen = QStringLiteral("100");
    window.show();
    received();
    terminal.write(reply("51"));
    ASSERT_TRUE(closes(window));
    ASSERT_EQ(client.ui.prompter->messages().size(), 1);
    // The warning carries the terminal's response code, here 51.
    EXPECT_TRUE(client.ui.prompter->messages().first().contains(QStringLiteral("51")));
}

TEST_F(FakeTerminal, ClosingWithoutAReplyWarns)
{
    TFrmBankPos window(client.session);
    window.AmountFen = QStringLiteral("5678");
    window.show();
    ASSERT_EQ(received().size(), 23);
    // Rejected after the request but before any reply, the window gives exactly message 9195 and
    // stays unapproved.
    window.reject();
    EXPECT_EQ(client.ui.prompter->messages(),
              QStringList{client.session.GetMessageText(QStringLiteral("china"), QStringLiteral("9195"))});
    EXPECT_FALSE(window.bOK);
}

TEST_F(FakeTerminal, AVoidSendsTheTypedAmount)
{
    TFrmBankPos window(client.session);
    window.PosMode = TFrmBankPos::VoidTyped;
    window.AmountFen = QStringLiteral("0");
    window.show();
    EXPECT_EQ(window.lblPrompt->text(), QStringLiteral("撤销,请刷卡..."));
    // 800 ms outlasts the first 500 ms tick, so void mode sends nothing until sendVoid; the typed
    // 25.5 then goes as 2550 fen.
    EXPECT_TRUE(received(1, 800).isEmpty()) << "nothing goes before the void is asked for";
    window.typeKey(QStringLiteral("2"));
    window.typeKey(QStringLiteral("5"));
    window.typeKey(QStringLiteral("."));
    window.typeKey(QStringLiteral("5"));
    window.sendVoid();
    EXPECT_EQ(received(), bankRequestFrame(BankTransaction::Void, 2550));
    terminal.write(reply("00"));
    ASSERT_TRUE(closes(window));
    EXPECT_TRUE(window.bOK);
}

// XON and XOFF are ordinary bytes of a reply (and of the check byte of some amounts); a site
// whose terminal does not use software flow control turns it off.
TEST_F(FakeTerminal, WithoutFlowControlXonAndXoffBytesArrive)
{
    // Written after SetUp but before the window is built, so the window opens its port without
    // software flow control.
    client.session.WriteIniText(QStringLiteral("BankPos.ini"), QStringLiteral("Pos"), QStringLiteral("FlowControl"),
                                QStringLiteral("None"));
    // 0x11 and 0x13, the XON and XOFF bytes, padded with '7' to 20 bytes; they must reach CardRef
    // unchanged.
    const QByteArray reference = QByteArray("REF\x11\x13").leftJustified(20, '7');
    TFrmBankPos window(client.session);
    window.AmountFen = QStringLiteral("28");
    window.show();
    EXPECT_EQ(received(), bankRequestFrame(BankTransaction::Sale, 28));
    terminal.write(reply("00", reference));
    ASSERT_TRUE(closes(window));
    EXPECT_TRUE(window.bOK);
    EXPECT_EQ(window.CardRef, QString::fromLatin1(reference));
}

TEST_F(FakeTerminal, BadAmountsAndPortsSendNothing)
{
    struct Case {
        const char* amountFen;
        bool portStored;
        const char* prompt;
    };
    // Ten digits, one past the frame test's 999999999, a zero amount, and a port name that opens
    // nothing each stop before sending, each with its own prompt.
    const Case cases[] = {{"1000000000", true, "金额超过9位!"}, {"0", true, "金额不对!"}, {"5678", false, "连接失败!!!"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.amountFen);
        // This overwrites the port SetUp stored for the rest of the test, so the row comes last.
        if (!row.portStored)
            client.session.WriteIniText(QStringLiteral("BankPos.ini"), QStringLiteral("Pos"), QStringLiteral("Port"),
                                        QStringLiteral("Port"));
        TFrmBankPos window(client.session);
        window.AmountFen = QString::fromLatin1(row.amountFen);
        window.show();
        EXPECT_EQ(window.lblPrompt->text(), QString::fromUtf8(row.prompt));
        EXPECT_TRUE(received(1, 800).isEmpty());
        window.reject();
    }
}

} // namespace
