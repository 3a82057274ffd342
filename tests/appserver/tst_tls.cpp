// Links that leave the building: a listener with a certificate speaks TLS only, and a client that
// knows the site's certificate accepts that one and no other.
#include "AppServerTestSupport.h"

#include "remote/SiteCertificate.h"

#include <QTemporaryDir>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// Another site's certificate: what a host posing as the server would show.
ServerIdentity anotherCertificate(const QTemporaryDir& folder)
{
    // Makes a fresh certificate and key in the folder and parses the certificate. It uses EXPECT
    // rather than ASSERT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    const QString certificate = folder.filePath(QStringLiteral("other.crt"));
    QString error;
    ServerIdentity identity;
    EXPECT_TRUE(createSiteCertificate(certificate, folder.filePath(QStringLiteral("other.key")), &error))
        << error.toStdString();
    EXPECT_TRUE(ServerIdentity::parse(certificate, &identity, &error)) << error.toStdString();
    return identity;
}

struct ConnectCase {
    const char* name;
    bool serverTls;
    // Plain sets no server identity on the client. The other two values set the site's certificate
    // or another one.
    enum Trust { Plain, SitesCertificate, OtherCertificate } trust;
    std::optional<ErrorKind> failure;   // nullopt: it works
    const char* because;                // part of the failure's message
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const ConnectCase& test, std::ostream* out)
{
    *out << test.name;
}

class TlsConnectTest : public ::testing::TestWithParam<ConnectCase> {};

} // namespace

TEST_P(TlsConnectTest, OnlyTheSitesCertificateCarriesTheHello)
{
    const ConnectCase& test = GetParam();
    TestServerOptions options;
    options.tls = test.serverTls;
    options.accessKey = QStringLiteral("site-key");
    TestServer server(options);
    QTemporaryDir folder;
    Connection client;
    // Which certificate, if any, the client is told to trust before it connects.
    if (test.trust == ConnectCase::SitesCertificate)
        client.setServerIdentity(server.serverIdentity());
    else if (test.trust == ConnectCase::OtherCertificate)
        client.setServerIdentity(anotherCertificate(folder));
    // Either the connection works and works again for a real insert, or a RemoteError must match
    // both the case's kind and the fragment in its message.
    try {
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), options.accessKey);
        EXPECT_FALSE(test.failure) << "connected";
        EXPECT_TRUE(stillWorks(client));
        EXPECT_EQ(client.execute(Provider, InsertType), 1);
    } catch (const RemoteError& error) {
        ASSERT_TRUE(test.failure) << error.what();
        EXPECT_EQ(int(error.kind()), int(*test.failure)) << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(test.because))) << error.what();
    }
    // A workstation that knows the certificate is served meanwhile.
    if (test.serverTls) {
        EXPECT_TRUE(stillWorks(*server.connect()));
    }
}

// The last case gives a client a certificate to check against a listener without one, and it fails
// as CannotConnect. The name generator uses each case's name as its test name.
INSTANTIATE_TEST_SUITE_P(
    Tls, TlsConnectTest,
    ::testing::Values(
        ConnectCase{"SitesCertificate", true, ConnectCase::SitesCertificate, std::nullopt, ""},
        ConnectCase{"AnotherCertificateIsRefusedBeforeTheHello", true, ConnectCase::OtherCertificate,
                    ErrorKind::CannotConnect, "not the site's"},
        ConnectCase{"PlainClientIsToldToUseTls", true, ConnectCase::Plain, ErrorKind::Refused,
                    "accepts only encrypted connections"},
        ConnectCase{"TlsClientAgainstAPlainListener", false, ConnectCase::OtherCertificate, ErrorKind::CannotConnect,
                    "no TLS connection"}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

TEST(TlsTest, LargeResultsAndTransactionsTravelEncrypted)
{
    TestServerOptions options;
    options.tls = true;
    TestServer server(options);
    addNumbers(server);
    auto client = server.connect();
    client->dbTran();
    client->execute(Provider, InsertType);
    // Each row carries a 500-character filler, so the 6000 rows make a large encrypted reply read
    // inside an open transaction.
    const DataPacket rows = client->open(Provider, QStringLiteral("select a.N, String(500, 'x') as Filler "
                                                                   "from Numbers a, Numbers b where b.N <= 20"));
    EXPECT_EQ(rows.rowCount(), 6000);
    // Rolling back after the large read must undo the insert, leaving no pending types.
    client->dbRoll();
    EXPECT_EQ(scalar(server, PendingTypes), 0);
}

TEST(TlsTest, ListenerWhoseKeyCannotBeReadDoesNotOpen)
{
    QTemporaryDir folder;
    const QString certificate = folder.filePath(QStringLiteral("site.crt"));
    const QString key = folder.filePath(QStringLiteral("site.key"));
    QString error;
    ASSERT_TRUE(createSiteCertificate(certificate, key, &error)) << error.toStdString();
    struct Files {
        const char* name;
        QString certificate;
        QString key;
        const char* because;
    };
    // Each pair of files comes with a fragment of the reason open must give. An empty key path
    // counts as a certificate without a key.
    const Files cases[] = {
        {"no key file", certificate, folder.filePath(QStringLiteral("missing.key")), "cannot read"},
        {"certificate in place of the key", certificate, certificate, "no unencrypted EC or RSA private key"},
        {"key in place of the certificate", key, key, "holds no certificate"},
        {"certificate without key", certificate, QString(), "both a certificate file and a private key file"},
    };
    for (const Files& files : cases) {
        SCOPED_TRACE(files.name);
        server::ListenerSettings listener;
        listener.port = 0;
        listener.address = QHostAddress::LocalHost;
        listener.tlsCertificateFile = files.certificate;
        listener.tlsKeyFile = files.key;
        // The listener is built on any free local port. open must fail and name the reason.
        server::AppServer appServer(listener, {});
        QString reason;
        EXPECT_FALSE(appServer.open(&reason));
        EXPECT_TRUE(reason.contains(QString::fromUtf8(files.because))) << reason.toStdString();
    }
}
