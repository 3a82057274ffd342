#include "JetCases.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <gtest/gtest.h>

namespace kv::test {

QString jetCellText(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.time() == QTime(0, 0) ? dateText(dateTime.date()) : dateTimeText(dateTime);
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<kv::Money>())
        return value.value<kv::Money>().toString();
    return value.toString();
}

JetResult openJet(remote::Connection& connection, const QString& sql, const QVariantList& params)
{
    JetResult result;
    try {
        const remote::DataPacket packet = connection.open(QStringLiteral("DPSQL"), sql, params);
        for (const remote::FieldDef& field : packet.fields) {
            result.columns.append(field.name);
            result.types.append(field.type);
        }
        if (!packet.fields.isEmpty())
            result.type = packet.fields.front().type;
        for (qsizetype i = 0; i < packet.rowCount(); ++i) {
            QStringList cells;
            for (const QVariant& value : packet.row(i))
                cells.append(jetCellText(value));
            result.rows.append(cells.join(u'|'));
        }
    } catch (const remote::RemoteError& error) {
        result.error = error.message();
    }
    return result;
}

void expectJetCases(remote::Connection& connection, const std::vector<JetCase>& cases)
{
    for (const JetCase& c : cases) {
        SCOPED_TRACE(c.sql);
        const JetResult seen = openJet(connection, QString::fromUtf8(c.sql));
        const QString expected = QString::fromUtf8(c.expected);
        if (expected.startsWith(u"error: ")) {
            EXPECT_TRUE(seen.error.contains(expected.mid(7))) << seen.error.toStdString();
            EXPECT_FALSE(seen.error.contains(u"jet_")) << seen.error.toStdString();
            continue;
        }
        ASSERT_TRUE(seen.error.isEmpty()) << seen.error.toStdString();
        QStringList rows = seen.rows;
        QStringList wanted = expected.isEmpty() ? QStringList() : expected.split(QStringLiteral("; "));
        if (!c.ordered) {
            rows.sort();
            wanted.sort();
        }
        EXPECT_EQ(rows.join(QStringLiteral("; ")).toStdString(), wanted.join(QStringLiteral("; ")).toStdString());
        if (c.type) {
            EXPECT_EQ(int(seen.type.value_or(remote::FieldType::Dataset)), int(*c.type));
        }
        if (c.columns) {
            EXPECT_EQ(seen.columns.join(u'|').toStdString(), c.columns);
        }
    }
}

void JetCaseSuite::startServer(const QStringList& fixture)
{
    TestServerOptions options;
    options.demoRows = true;
    s_server = std::make_unique<TestServer>(options);
    s_connection = s_server->connect();
    for (const QString& statement : fixture)
        execute(statement);
}

void JetCaseSuite::TearDownTestSuite()
{
    s_connection.reset();
    s_server.reset();
}

int JetCaseSuite::execute(const QString& sql)
{
    return s_connection->execute(QStringLiteral("DPSQL"), sql);
}

} // namespace kv::test
