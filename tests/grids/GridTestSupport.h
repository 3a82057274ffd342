#pragma once
// A client session whose data module talks to the real data module in the same process, over a
// fresh company database with the demo rows, and helpers to read and write that database and the
// workstation's grid settings directly.
#include "client/ClientTestSupport.h"

#include "appserver/InProcessTransport.h"
#include "db/Database.h"
#include "schema/CompanyDatabase.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QProcess>

#include <gtest/gtest.h>

namespace kv::test {

class GridSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        schema::CompanyDatabaseOptions options;
        options.demoRows = true;
        options.adminPassword = QStringLiteral("test-admin");
        QDir().mkpath(client.home.path(QStringLiteral("Data")));
        schema::createCompanyDatabase(databasePath(), options);
        // The test windows keep a journal of their own in B_InCome: the demo's vouchers are not theirs.
        serverSql(QStringLiteral("delete from B_InCome"));
        server::SessionOptions session;
        session.databasePath = databasePath();
        session.logFolder = client.home.root();
        client.dm.SocketCon().connectTo(std::make_unique<server::InProcessTransport>(session));
        client.dm.openGridSettings();
        client.session.UserID = QStringLiteral("00");
        client.session.UserName = QStringLiteral("系统管理员");
        client.session.UserIsSys = true;
    }

    QString databasePath() const { return client.home.path(QStringLiteral("Data/VIZuvo.db")); }

    // Our own SQL on the company database, bypassing the data module.
    void serverSql(const QString& sql, const QVariantList& params = {})
    {
        db::Database database = db::Database::open(databasePath());
        db::Statement statement = database.prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        statement.execute();
    }

    QVariant serverValue(const QString& sql, const QVariantList& params = {})
    {
        db::Database database = db::Database::open(databasePath());
        db::Statement statement = database.prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        return statement.step() ? statement.value(0) : QVariant();
    }

    void localSql(const QString& sql, const QVariantList& params = {})
    {
        db::Statement statement = client.dm.DBDitCon().prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        statement.execute();
    }

    QVariant localValue(const QString& sql, const QVariantList& params = {})
    {
        db::Statement statement = client.dm.DBDitCon().prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        return statement.step() ? statement.value(0) : QVariant();
    }

    QStringList messages() const { return client.ui.prompter->texts(); }
    QString message(const char* code)
    {
        return client.session.GetMessageText(QStringLiteral("china"), QString::fromLatin1(code));
    }

    ClientSession client;
};

// Text typed by the operator (through the input method, as Chinese is typed), so the widget
// reports a user's edit.
inline void typeText(QWidget* widget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

// Runs a program of the system (pdftotext, unzip) and returns what it wrote; fails the test when
// it cannot run.
inline QString programOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace kv::test

namespace kv::test {

inline remote::FieldDef fieldDef(const char* name, remote::FieldType type)
{
    remote::FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.width = type == remote::FieldType::Text ? 50 : 0;
    return def;
}

// Journal-like rows without a server: number, name, count, price, money, date, a yes/no.
inline remote::DataPacket samplePacket(int rows)
{
    using remote::FieldType;
    remote::DataPacket packet;
    packet.fields = {fieldDef("Code", FieldType::Text),     fieldDef("Name", FieldType::Text),
                     fieldDef("Qty", FieldType::Integer),   fieldDef("Rate", FieldType::Double),
                     fieldDef("Amount", FieldType::Money),  fieldDef("Day", FieldType::DateTime),
                     fieldDef("Paid", FieldType::Boolean)};
    for (int row = 0; row < rows; ++row) {
        packet.appendRow({QStringLiteral("N%1").arg(row + 1, 4, 10, QChar(u'0')),
                          QStringLiteral("项目%1").arg(row + 1),
                          qint64(row + 1),
                          0.5 * (row + 1),
                          QVariant::fromValue(Money::fromUnits(1000 * (row + 1))),   // 0.1 yuan steps
                          QDateTime(QDate(2024, 5, 1).addDays(row), QTime(0, 0)),
                          row % 2 == 0});
    }
    return packet;
}

} // namespace kv::test
