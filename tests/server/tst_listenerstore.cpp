/*
 * Checks how ListenerStore reads listener settings from the server's settings key and writes them
 * back. ServerSite(false) gives an empty store, which each test fills with setServerValue(subkey,
 * name, value); an empty subkey means the key itself. load turns the store into a
 * ListenerConfiguration of per-port listeners plus the switches kept in Settings. save rewrites
 * the subkeys so that a following load gives the same configuration back. portsOf reduces a
 * configuration to its ports in listener order for the port comparisons.
 */
#include "ServerTestSupport.h"

#include "core/ListenerStore.h"

#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

// One value written before loading: the subkey (Settings, a port number or empty for the key
// itself), the value name and its text.
struct StoreValue {
    QString subkey;
    QString name;
    QString value;
};

// name labels the case in failure traces, store is written in order, and ports are the ports load
// must return.
struct LoadCase {
    const char* name;
    QList<StoreValue> store;
    QList<quint16> ports;
};

QList<quint16> portsOf(const ListenerConfiguration& configuration)
{
    QList<quint16> ports;
    for (const ListenerSettings& listener : configuration.listeners)
        ports.append(listener.port);
    return ports;
}

} // namespace

TEST(ListenerStoreTest, PortsComeFromSubkeyNamesOnlyWhenThereAreAtLeastTwoSubkeys)
{
    // With fewer than two subkeys, ports don't come from subkey names: an empty store gives 211,
    // Settings' Port gives its number, and a lone port subkey is ignored in favour of 211. With
    // two or more subkeys, each subkey other than Settings, matched in any letter case, names a
    // port, and a subkey's own Port value is not read. For example, 4000 holding Port 1 gives
    // 4000.
    const LoadCase cases[] = {
        {"empty store", {}, {211}},
        {"Settings Port alone", {{"Settings", "Port", "3100"}}, {3100}},
        {"two ports and Settings", {{"211", "Port", "211"}, {"3000", "Port", "3000"}, {"Settings", "ShowHost", "0"}}, {211, 3000}},
        {"one port subkey alone", {{"3000", "Port", "3000"}}, {211}},
        {"Settings in another case", {{"SETTINGS", "Port", "5000"}, {"4000", "Port", "1"}}, {4000}},
        {"the Port value of a subkey is not read", {{"4100", "Port", "9"}, {"4200", "Port", "9"}}, {4100, 4200}},
    };
    for (const LoadCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh empty store, so values of one case never reach the next.
        ServerSite site(false);
        for (const StoreValue& value : test.store)
            site.setServerValue(value.subkey, value.name, value.value);
        EXPECT_EQ(portsOf(ListenerStore::load()), test.ports);
    }
}

TEST(ListenerStoreTest, EmptyStoreGivesTheDefaults)
{
    ServerSite site(false);
    const ListenerConfiguration configuration = ListenerStore::load();
    ASSERT_EQ(configuration.listeners.size(), 1);
    const ListenerSettings& listener = configuration.listeners.first();
    // The defaults are one listener on port 211 with a thread cache of 10, a timeout of 0 and no
    // intercept GUID, with host names off and only registered clients allowed.
    EXPECT_EQ(listener.port, 211);
    EXPECT_EQ(listener.threadCacheSize, 10);
    EXPECT_EQ(listener.timeoutMinutes, 0);
    EXPECT_TRUE(listener.interceptGuid.isEmpty());
    EXPECT_FALSE(configuration.showHost);
    EXPECT_TRUE(configuration.registeredOnly);
}

TEST(ListenerStoreTest, EachPortSubkeyKeepsItsOwnValues)
{
    ServerSite site(false);
    site.setServerValue("3000", "Timeout", "5");
    site.setServerValue("3000", "ThreadCacheSize", "20");
    site.setServerValue("3000", "InterceptGUID", "{0000-1}");
    site.setServerValue("3001", "Port", "3001");
    site.setServerValue("Settings", "ShowHost", "1");
    site.setServerValue("Settings", "RegisteredOnly", "0");
    site.setServerValue("Settings", "Timeout", "7");   // a listener subkey's absent value is its own default

    const ListenerConfiguration configuration = ListenerStore::load();
    ASSERT_EQ(configuration.listeners.size(), 2);
    // Listener 0 is subkey 3000 with its own values. Listener 1 is 3001, which holds only Port, so
    // it gets timeout 0 and thread cache 10. ShowHost and RegisteredOnly come from Settings as "1"
    // and "0".
    EXPECT_EQ(configuration.listeners[0].timeoutMinutes, 5);
    EXPECT_EQ(configuration.listeners[0].threadCacheSize, 20);
    EXPECT_EQ(configuration.listeners[0].interceptGuid, QStringLiteral("{0000-1}"));
    EXPECT_EQ(configuration.listeners[1].timeoutMinutes, 0);
    EXPECT_EQ(configuration.listeners[1].threadCacheSize, 10);
    EXPECT_TRUE(configuration.showHost);
    EXPECT_FALSE(configuration.registeredOnly);
}

TEST(ListenerStoreTest, SubkeyThatIsNoPortStopsTheLoadNamingIt)
{
    // Names that are no port: not a number, zero, above 65535, and digits followed by letters.
    // Each is paired with 211, so there are two subkeys and subkey names count.
    for (const char* name : {"abc", "0", "70000", "21a"}) {
        SCOPED_TRACE(name);
        ServerSite site(false);
        site.setServerValue("211", "Port", "211");
        site.setServerValue(QString::fromLatin1(name), "Port", "1");
        try {
            ListenerStore::load();
            ADD_FAILURE() << "loaded";
        } catch (const ListenerStoreError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(name))) << qPrintable(error.message());
        }
    }
}

TEST(ListenerStoreTest, SaveLeavesOneSubkeyPerPortAndOnlyTheSwitchesInSettings)
{
    // Before the save, the store holds a Port value in Settings, a port subkey 9999 not in the new
    // configuration, a subkey 9998 with an unknown value, and a value on the key itself.
    ServerSite site(false);
    site.setServerValue("Settings", "Port", "211");
    site.setServerValue("9999", "Port", "9999");
    site.setServerValue("9998", "Stale", "x");
    site.setServerValue({}, "UnitFolder", "/somewhere");

    ListenerConfiguration configuration;
    ListenerSettings first;
    first.port = 211;
    ListenerSettings second;
    second.port = 3000;
    second.timeoutMinutes = 3;
    second.threadCacheSize = 4;
    second.interceptGuid = QStringLiteral("{G}");
    configuration.listeners = {first, second};
    configuration.showHost = true;
    configuration.registeredOnly = false;
    ASSERT_TRUE(ListenerStore::save(configuration));

    QStringList subkeys = site.serverSubkeys();
    subkeys.sort();
    // Afterwards only the saved ports' subkeys and Settings remain. Settings keeps just ShowHost
    // and RegisteredOnly, written as "1" and "0", and its old Port value is gone.
    EXPECT_EQ(subkeys, (QStringList{"211", "3000", "Settings"}));
    const SettingsKey settings = SettingsKey::open(QString::fromLatin1(SocketServerKeyPath)).subkey("Settings", false);
    QStringList switches = settings.valueNames();
    switches.sort();
    EXPECT_EQ(switches, (QStringList{"RegisteredOnly", "ShowHost"}));
    EXPECT_EQ(site.serverValue("Settings", "ShowHost"), QStringLiteral("1"));
    EXPECT_EQ(site.serverValue("Settings", "RegisteredOnly"), QStringLiteral("0"));
    // A port subkey carries Port, Timeout, ThreadCacheSize and InterceptGUID as text.
    EXPECT_EQ(site.serverValue("3000", "Port"), QStringLiteral("3000"));
    EXPECT_EQ(site.serverValue("3000", "Timeout"), QStringLiteral("3"));
    EXPECT_EQ(site.serverValue("3000", "ThreadCacheSize"), QStringLiteral("4"));
    EXPECT_EQ(site.serverValue("3000", "InterceptGUID"), QStringLiteral("{G}"));
    // Values of the key itself are no listener's and stay.
    EXPECT_EQ(SettingsKey::open(QString::fromLatin1(SocketServerKeyPath)).readString("UnitFolder"),
              QStringLiteral("/somewhere"));

    // Loading again gives the same ports, timeout and switches as were saved.
    const ListenerConfiguration reloaded = ListenerStore::load();
    EXPECT_EQ(portsOf(reloaded), (QList<quint16>{211, 3000}));
    EXPECT_EQ(reloaded.listeners[1].timeoutMinutes, 3);
    EXPECT_TRUE(reloaded.showHost);
    EXPECT_FALSE(reloaded.registeredOnly);
}

TEST(ListenerStoreTest, AccessKeyListenAddressAndLimitsAreReadAndTheKeySurvivesASave)
{
    ServerSite site(false);
    // The access key is stored with surrounding spaces. load trims it, but the save leaves the
    // stored text, spaces included, as it was.
    site.setServerValue("Settings", "AccessKey", " site-key ");
    site.setServerValue("Settings", "ListenAddress", "127.0.0.1");
    // The limits are values on the key itself. A statement time of 0 switches that limit off, and
    // a negative transaction time keeps the default.
    site.setServerValue({}, "StatementSeconds", "0");
    site.setServerValue({}, "TransactionSeconds", "-5");
    site.setServerValue({}, "MaxConnections", "40");
    site.setServerValue({}, "PageCacheKiB", "8192");
    const ListenerConfiguration loaded = ListenerStore::load();
    EXPECT_EQ(loaded.accessKey, QStringLiteral("site-key"));
    EXPECT_EQ(loaded.address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(loaded.limits.statementSeconds, 0) << "0 switches the run-time limit off";
    EXPECT_EQ(loaded.limits.transactionSeconds, ServerLimits{}.transactionSeconds) << "a negative value keeps the default";
    EXPECT_EQ(loaded.limits.maxConnections, 40);
    EXPECT_EQ(loaded.limits.pageCacheKiB, 8192);
    EXPECT_EQ(loaded.limits.effectivePageCacheKiB(), 8192) << "40 caches of 8 MiB stay within the budget";
    // The page cache budget is 1 GiB, 1 048 576 KiB. With 40 connections, 40 × 8192 = 327 680 KiB
    // fits, so each keeps 8192. With 1000 connections, 1 048 576 / 1000 = 1048.576, which is kept
    // as 1048.
    ServerLimits many = loaded.limits;
    many.maxConnections = 1000;
    EXPECT_EQ(many.effectivePageCacheKiB(), 1048) << "1 000 caches share the budget of 1 GiB";

    ASSERT_TRUE(ListenerStore::save(loaded));
    EXPECT_EQ(site.serverValue("Settings", "AccessKey"), QStringLiteral(" site-key "));
    EXPECT_EQ(site.serverValue("Settings", "ListenAddress"), QStringLiteral("127.0.0.1"));

    // A listen address that is no IP address makes load throw.
    site.setServerValue("Settings", "ListenAddress", "all of them");
    EXPECT_THROW(ListenerStore::load(), ListenerStoreError);
}

// The single listener's TLS files move to its port's subkey when the console saves, relative names
// resolve below the home, and saving the property page does not turn TLS off.
TEST(ListenerStoreTest, TlsFilesStayWithTheirListener)
{
    ServerSite site(false);
    // The single listener's TLS files sit in Settings: the certificate as a relative name with a
    // backslash, and the key as an absolute path.
    site.setServerValue("Settings", "TlsCertificate", "tls\\kvserver.crt");
    site.setServerValue("Settings", "TlsKey", "/etc/kv/kvserver.key");
    ListenerConfiguration configuration = ListenerStore::load();
    ASSERT_EQ(configuration.listeners.size(), 1);
    EXPECT_TRUE(configuration.listeners[0].usesTls());
    // filePath resolves a relative name below the site home with forward slashes and keeps an
    // absolute path as it is.
    EXPECT_EQ(ListenerStore::filePath(configuration.listeners[0].tlsCertificateFile),
              site.home().path(QStringLiteral("tls/kvserver.crt")));
    EXPECT_EQ(ListenerStore::filePath(configuration.listeners[0].tlsKeyFile), QStringLiteral("/etc/kv/kvserver.key"));

    // The save moves the TLS names, unchanged, to port 211's subkey and empties them in Settings.
    // A reload still finds both files on the listener.
    ASSERT_TRUE(ListenerStore::save(configuration));
    EXPECT_EQ(site.serverValue("211", "TlsCertificate"), QStringLiteral("tls\\kvserver.crt"));
    EXPECT_TRUE(site.serverValue("Settings", "TlsCertificate").isEmpty());
    const ListenerConfiguration reloaded = ListenerStore::load();
    ASSERT_EQ(reloaded.listeners.size(), 1);
    EXPECT_EQ(reloaded.listeners[0].tlsKeyFile, QStringLiteral("/etc/kv/kvserver.key"));
}
