#pragma once
// What the SMS program's tests share: SMSSet.ini written as a site would, contacts put straight
// into Data/Mobile.db, and the program's main window over a simulated modem with a scripted
// desktop.
#include "common/ScriptedInteraction.h"
#include "common/TempHome.h"
#include "common/server/TestServer.h"
#include "framework/connection/NetSettings.h"
#include "dataset/ClientDataset.h"
#include "devices/SimulatedSmsModem.h"
#include "settings/Home.h"
#include "sms/MobileData.h"
#include "sms/SmsSettings.h"
#include "sms/windows/UMian.h"
#include "text/IniFile.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

struct SmsSetFile {
    QString port = QStringLiteral("COM3");
    QString baud = QStringLiteral("9600");
    QString centre = QStringLiteral("+8613800100500");
    QString kind = QStringLiteral("0");
    QStringList statements;   // DBSQL1, DBSQL2, DBSQL3
};

inline void writeSmsSet(const SmsSetFile& file)
{
    IniFile ini(Home::pathForWriting(QString::fromUtf16(sms::SettingsFileName)));
    ASSERT_TRUE(ini.writeString(QStringLiteral("Set"), QStringLiteral("Com"), file.port));
    ASSERT_TRUE(ini.writeString(QStringLiteral("Set"), QStringLiteral("BoTe"), file.baud));
    ASSERT_TRUE(ini.writeString(QStringLiteral("Set"), QStringLiteral("SMSZX"), file.centre));
    ASSERT_TRUE(ini.writeString(QStringLiteral("DBType"), QStringLiteral("Type"), file.kind));
    for (qsizetype i = 0; i < file.statements.size(); ++i)
        ASSERT_TRUE(ini.writeString(QStringLiteral("DBSQL%1").arg(i + 1), QStringLiteral("SQL"), file.statements.at(i)));
}

// The import statements of the demo: its members, and its staff (who have mobiles too).
inline const QString MembersSql = QStringLiteral("select P_VIP as CID, VIPName as CName, VIPType as CType, VIPSex as CSex, "
                                                 "VIPMobile as CTel, VIPRemark as CRemark from P_VIP");
inline const QString StaffSql = QStringLiteral("select EID as CID, EName as CName, EType as CType, Sex as CSex, Tel as CTel, "
                                               "EDep as CRemark from B_Emp");

// The names of the demo's members, in the order they were entered.
inline QStringList demoMemberNames(const TestServer& server)
{
    db::Database company = server.openDatabase();
    db::Statement names = company.prepare(u"select VIPName from P_VIP order by Aut_ID");
    QStringList result;
    while (names.step())
        result << names.value(0).toString();
    return result;
}

inline TestServerOptions demoServerOptions(const QString& accessKey = {})
{
    TestServerOptions options;
    options.demoRows = true;
    options.accessKey = accessKey;
    return options;
}

// The value set of a socket kind pointing at the test server, with an access key.
inline void pointAtServer(const QString& prefix, const QString& accessKeyName, quint16 port, const QString& key = {})
{
    net::write(prefix + QStringLiteral("NetType"), QStringLiteral("One"));
    net::write(prefix + QStringLiteral("FBPort"), QString::number(port));
    net::write(prefix + QStringLiteral("oneFBServer"), QStringLiteral("127.0.0.1"));
    net::write(accessKeyName, key);
}

// SMSSet.ini of kind 0 with these statements, and KVServer's values pointing at the server.
inline void importFromServer(const TestServer& server, const QStringList& statements)
{
    writeSmsSet({.kind = QStringLiteral("0"), .statements = statements});
    pointAtServer(QStringLiteral("KV"), QStringLiteral("KVAccessKey"), server.port());
}

struct Contact {
    QString name;
    QString sex;
    QString tel;
    bool selected = false;
};

inline void addContacts(remote::Connection& local, const QList<Contact>& contacts)
{
    for (const Contact& contact : contacts)
        local.execute(QStringLiteral("DPSQL"), QStringLiteral("insert into MClient (CName,CSex,CTel,isSel) values (?,?,?,?)"),
                      {contact.name, contact.sex, contact.tel, contact.selected});
}

// One column of a local query, as text.
inline QStringList texts(remote::Connection& local, const QString& sql, const QVariantList& params = {})
{
    ClientDataset rows;
    rows.setConnection(&local);
    rows.open(sql, params);
    QStringList values;
    for (rows.first(); !rows.eof(); rows.next())
        values << rows.field(0).asString();
    return values;
}

// The main window over a simulated modem in a home of its own; the pause between contacts is
// none unless a test sets one.
struct SmsProgram {
    explicit SmsProgram(int pauseMs = 0) { options.pauseMs = pauseMs; }

    sms::TFrMian& window()
    {
        if (!main) {
            options.interaction = desktop.interaction();
            main = std::make_unique<sms::TFrMian>(modem, options);
            QObject::connect(main.get(), &sms::TFrMian::ended, main.get(), [this](int code) { endedWith = code; });
        }
        return *main;
    }

    ScriptedInteraction desktop;
    devices::SimulatedSmsModem modem;
    sms::SmsProgramOptions options;
    std::unique_ptr<sms::TFrMian> main;
    std::optional<int> endedWith;
};

} // namespace kv::test
