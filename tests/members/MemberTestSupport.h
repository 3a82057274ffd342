#pragma once
// A workstation logged in as operator 1 with an open shift of its own over a real server, a card
// reader whose reads the test scripts and counts, and helpers to lay out and read members.
#include "business/BusinessTestSupport.h"
#include "devices/CardReader.h"
#include "members/MemberWindows.h"
#include "members/UBaseVIPCode.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kv::test {

// Types text into a box of an active window and ends it with a key, as the operator (or a
// keyboard-wedge card reader) does.
inline void typeInto(QLineEdit* box, const QString& text, Qt::Key key = Qt::Key_Return)
{
    QWidget* window = box->window();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    box->setFocus();
    // QTest types only ASCII keys; other characters come as an input method would give them.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        QTest::keyClicks(box, text);
    else
        box->insert(text);
    QTest::keyClick(box, key);
}

// Reads answer the scripted texts first, then the card in the reader; a write puts its text on
// the card unless the write is set to fail. Every read and write is counted.
class ScriptedCardReader : public devices::CardReader {
public:
    struct Call {
        int handle = 0;
        int chip = 0;
        QString text;
        int option1 = 0;
        int option2 = 0;
    };

    QStringList scriptedReads;
    QString card;
    int writeResult = 0;
    QList<Call> reads;
    QList<Call> writes;

    int InitCardDev(int, int) override { return 1; }
    void closeCardDev(int, int) override {}
    int testCardType(int) override { return 0; }
    QString readcard(int handle, int chip, int option1, int option2) override
    {
        const QString text = scriptedReads.isEmpty() ? card : scriptedReads.takeFirst();
        reads << Call{handle, chip, text, option1, option2};
        return text;
    }
    int writecard(int handle, int chip, const QString& text, int option1, int option2) override
    {
        writes << Call{handle, chip, text, option1, option2};
        if (writeResult >= 0)
            card = text;
        return writeResult;
    }
};

class MemberTest : public BusinessTest {
protected:
    void SetUp() override
    {
        BusinessTest::SetUp();
        session().UserAutID = 1;
        session().ShiftAutID = 7;
        session().ShiftUserAutID = 1;
        session().devices().cardReader = reader;
        members::installMemberDialogs(session(), client.dm);
    }

    // A member in use of type 储值卡 unless more says otherwise; returns its Aut_ID.
    qint64 addMember(const QString& number, QVariantMap more = {})
    {
        insertRow(QStringLiteral("P_VIP"),
                  {{QStringLiteral("P_VIP"), number},
                   {QStringLiteral("VIPName"), QStringLiteral("会员") + number},
                   {QStringLiteral("VIPType"), QStringLiteral("储值卡")},
                   {QStringLiteral("VIPStatus"), QStringLiteral("正常使用")},
                   {QStringLiteral("VIPMoney"), 0},
                   {QStringLiteral("VIPMobile"), QStringLiteral("139") + number},
                   {QStringLiteral("EFD"), QStringLiteral("总店")}},
                  more);
        return serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP=?"), {number}).toLongLong();
    }

    QVariant member(const char* column, const QString& number)
    {
        return serverValue(QStringLiteral("select %1 from P_VIP where P_VIP=?").arg(QString::fromLatin1(column)), {number});
    }
    int count(const char* table)
    {
        return serverValue(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table))).toInt();
    }

    ScriptedModalRunner& runner() { return *client.ui.runner; }
    QStringList messages() { return client.ui.prompter->messages(); }
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }
    QStringList messagesOf(std::initializer_list<const char*> codes)
    {
        QStringList texts;
        for (const char* code : codes)
            texts << message(code);
        return texts;
    }

    // The swipe dialog's next showing takes a card typed by a keyboard reader (nullopt: closed).
    void swipeNext(std::optional<QString> typed)
    {
        runner().scripts << [typed](QDialog& dialog) {
            if (!typed)
                return;
            typeInto(dynamic_cast<members::TFrmBaseVIPCode&>(dialog).Edit1, *typed);
        };
    }
    // The swipe dialog's next showing reads the device once.
    void readNext()
    {
        runner().scripts << [](QDialog& dialog) { dynamic_cast<members::TFrmBaseVIPCode&>(dialog).Timer1Timer(); };
    }

    std::shared_ptr<ScriptedCardReader> reader = std::make_shared<ScriptedCardReader>();
};

inline void chooseText(QWidget& window, const char* comboName, const QString& text)
{
    auto& combo = child<QComboBox>(window, comboName);
    combo.setCurrentIndex(combo.findText(text));
}

} // namespace kv::test
