#include "common/TempHome.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

using namespace kv;
using kv::test::ScopedVariable;
using kv::test::TempHome;

namespace {

unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsStore, RoundTripsAnyTextAndIntegers)
{
    TempHome home;
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Chinese"), QStringLiteral("会员卡储值")},
        {QStringLiteral("Equals"), QStringLiteral("a=b;c=d")},
        {QStringLiteral("Blanks"), QStringLiteral("  leading and trailing  ")},
        {QStringLiteral("LineBreaks"), QStringLiteral("one\ntwo\r\nthree\n")},
        {QStringLiteral("Tab"), QStringLiteral("\tindented")},
        {QStringLiteral("Percent"), QStringLiteral("100% %41 %zz %")},
        {QStringLiteral("LooksLikeSyntax"), QStringLiteral("[Section]")},
        {QStringLiteral("Comment"), QStringLiteral("; not a comment")},
        {QStringLiteral("WideBlank"), QStringLiteral("\u3000全角\u3000")},
        {QStringLiteral("Empty"), QString()},
        {QString(), QStringLiteral("the key's default value")},
        {QStringLiteral("Name = with [odd] ;#"), QStringLiteral("x")},
        {QStringLiteral("  padded name "), QStringLiteral("y")},
    };
    SettingsKey writer = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"));
    for (const auto& [name, value] : cases)
        ASSERT_TRUE(writer.writeString(name, value)) << name.toStdString();
    ASSERT_TRUE(writer.writeInteger(QStringLiteral("Max"), INT_MAX));
    ASSERT_TRUE(writer.writeInteger(QStringLiteral("Min"), INT_MIN));

    const SettingsKey reader = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"), false);
    for (const auto& [name, value] : cases)
        EXPECT_EQ(reader.value(name), std::optional<QString>(value)) << name.toStdString();
    EXPECT_EQ(reader.readInteger(QStringLiteral("Max")), INT_MAX);
    EXPECT_EQ(reader.readInteger(QStringLiteral("Min")), INT_MIN);
    EXPECT_EQ(reader.readString(QStringLiteral("Max")), QStringLiteral("2147483647"));
    EXPECT_EQ(reader.readInteger(QStringLiteral("Chinese"), -7), -7);
    EXPECT_EQ(reader.readInteger(QStringLiteral("Absent"), 9), 9);
    EXPECT_EQ(reader.valueNames().size(), cases.size() + 2);
}

TEST(SettingsStore, KeysAndNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    TempHome home;
    SettingsKey net = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"));
    ASSERT_TRUE(net.writeString(QStringLiteral("ServerName"), QStringLiteral("first")));

    SettingsKey other = SettingsKey::open(QStringLiteral("software\\TARNEL\\net"), false);
    ASSERT_TRUE(other.exists());
    EXPECT_EQ(other.readString(QStringLiteral("SERVERNAME")), QStringLiteral("first"));
    ASSERT_TRUE(other.writeString(QStringLiteral("servername"), QStringLiteral("second")));
    EXPECT_EQ(net.valueNames(), QStringList{QStringLiteral("ServerName")});
    EXPECT_EQ(net.readString(QStringLiteral("ServerName")), QStringLiteral("second"));

    // A new key below existing ones keeps their spelling and adds its own.
    SettingsKey::open(QStringLiteral("software\\tarnel\\Socket Server"));
    EXPECT_EQ(SettingsKey::open(QStringLiteral("Software\\Tarnel"), false).subkeys(),
              (QStringList{QStringLiteral("Net"), QStringLiteral("Socket Server")}));
    EXPECT_EQ(SettingsKey::open(QString(), false).subkeys(), QStringList{QStringLiteral("SOFTWARE")});
    EXPECT_TRUE(SettingsKey::open(QStringLiteral("\\SOFTWARE\\Tarnel\\Net"), false).exists());
}

TEST(SettingsStore, ListsAndDeletesSubkeysAndValues)
{
    TempHome home;
    SettingsKey root = SettingsKey::open(QStringLiteral("SOFTWARE\\Microsoft\\vk"));
    root.subkey(QStringLiteral("Printers\\Kitchen")).writeString(QStringLiteral("Port"), QStringLiteral("/dev/lp0"));
    root.subkey(QStringLiteral("Printers\\Bar")).writeInteger(QStringLiteral("Width"), 32);
    root.subkey(QStringLiteral("Display")).writeInteger(QStringLiteral("Baud"), 2400);
    root.writeString(QStringLiteral("Keep"), QStringLiteral("1"));
    root.writeString(QStringLiteral("Drop"), QStringLiteral("2"));

    EXPECT_EQ(root.subkeys(), (QStringList{QStringLiteral("Printers"), QStringLiteral("Display")}));
    EXPECT_EQ(root.subkey(QStringLiteral("PRINTERS"), false).subkeys(),
              (QStringList{QStringLiteral("Kitchen"), QStringLiteral("Bar")}));

    EXPECT_TRUE(root.deleteValue(QStringLiteral("DROP")));
    EXPECT_TRUE(root.deleteValue(QStringLiteral("NeverWritten")));
    EXPECT_EQ(root.valueNames(), QStringList{QStringLiteral("Keep")});

    EXPECT_TRUE(root.deleteSubtree(QStringLiteral("printers")));
    EXPECT_EQ(root.subkeys(), QStringList{QStringLiteral("Display")});
    EXPECT_FALSE(SettingsKey::open(QStringLiteral("SOFTWARE\\Microsoft\\vk\\Printers\\Kitchen"), false).exists());
    EXPECT_EQ(root.readString(QStringLiteral("Keep")), QStringLiteral("1"));

    SettingsKey display = root.subkey(QStringLiteral("Display"), false);
    EXPECT_TRUE(display.deleteKey());
    EXPECT_FALSE(display.exists());
    EXPECT_TRUE(root.exists());
    EXPECT_TRUE(root.subkeys().isEmpty());
}

TEST(SettingsStore, MissingKeyWithoutCreateReadsFallbacksAndWritesNothing)
{
    TempHome home;
    const SettingsKey key = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"), false);
    EXPECT_FALSE(key.exists());
    EXPECT_FALSE(key.hasValue(QStringLiteral("Port")));
    EXPECT_EQ(key.value(QStringLiteral("Port")), std::nullopt);
    EXPECT_EQ(key.readString(QStringLiteral("Host"), QStringLiteral("localhost")), QStringLiteral("localhost"));
    EXPECT_EQ(key.readInteger(QStringLiteral("Port"), 211), 211);
    EXPECT_TRUE(key.subkeys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.settingsFile()));
}

TEST(SettingsStore, CreatesAPrivateFileInAPrivateFolderAndKeepsAnExistingMode)
{
    TempHome home;
    SettingsKey key = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\IP"));
    ASSERT_TRUE(key.writeString(QStringLiteral("Password"), QStringLiteral("secret")));
    EXPECT_EQ(modeOf(home.settingsFile()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(home.settingsFile()).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(home.folder() + QStringLiteral("/config")), 0700u);

    ASSERT_TRUE(QFile::setPermissions(home.settingsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(key.writeString(QStringLiteral("Password"), QStringLiteral("changed")));
    EXPECT_EQ(modeOf(home.settingsFile()), 0640u);
}

TEST(SettingsStore, ReadsTheFileAsItIsNowIncludingHandEdits)
{
    TempHome home;
    const SettingsKey key = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"));
    writeFile(home.settingsFile(),
              QByteArray("\xEF\xBB\xBF; edited by hand\r\n"
                         "[SOFTWARE\\Tarnel\\Net]\r\n"
                         "  Host = 10.0.0.5  \r\n"
                         "Port=211\r\n"
                         "[software\\tarnel\\NET]\r\n"
                         "Note=会员%0A二行\r\n"));
    EXPECT_EQ(key.readString(QStringLiteral("host")), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(key.readInteger(QStringLiteral("Port")), 211);
    EXPECT_EQ(key.readString(QStringLiteral("Note")), QStringLiteral("会员\n二行"));
    EXPECT_EQ(SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel"), false).subkeys(),
              QStringList{QStringLiteral("Net")});

    // A write keeps what another writer left, and stores text that reads back the same.
    SettingsKey writer = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"));
    ASSERT_TRUE(writer.writeInteger(QStringLiteral("Port"), 212));
    EXPECT_EQ(key.readString(QStringLiteral("Host")), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(key.readInteger(QStringLiteral("Port")), 212);
    EXPECT_TRUE(readFile(home.settingsFile()).contains("Note=会员%0A二行"));
}

TEST(SettingsStore, TwoProcessesWritingAtOnceLoseNothing)
{
    TempHome home;
    constexpr int perProcess = 100;
    const QString keyPath = QStringLiteral("SOFTWARE\\Tarnel\\Shared");
    QList<QProcess*> writers;
    for (const QString& prefix : {QStringLiteral("A"), QStringLiteral("B")}) {
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(KV_SETTINGS_WRITER),
                       {home.settingsFile(), keyPath, prefix, QString::number(perProcess)});
        writers.append(process);
    }
    for (QProcess* process : writers) {
        EXPECT_TRUE(process->waitForFinished(60000)) << process->errorString().toStdString();
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
    qDeleteAll(writers);

    const SettingsKey key = SettingsKey::open(keyPath, false);
    QStringList lost;
    for (int i = 0; i < perProcess; ++i)
        for (const QString& prefix : {QStringLiteral("A"), QStringLiteral("B")})
            if (key.readInteger(prefix + QString::number(i), -1) != i)
                lost.append(prefix + QString::number(i));
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u' ').toStdString();
    EXPECT_EQ(key.valueNames().size(), 2 * perProcess);
}

TEST(SettingsStore, DefaultFileFollowsTheEnvironment)
{
    ScopedVariable settings("KV_SETTINGS", "/tmp/elsewhere/kv.ini");
    ScopedVariable config("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(SettingsKey::defaultStoreFile(), QStringLiteral("/tmp/elsewhere/kv.ini"));
    settings.unset();
    EXPECT_EQ(SettingsKey::defaultStoreFile(), QStringLiteral("/srv/conf/kv/settings.ini"));
    config.set("relative/ignored");
    EXPECT_EQ(SettingsKey::defaultStoreFile(), QDir::homePath() + QStringLiteral("/.config/kv/settings.ini"));
}

TEST(TempHome, SetsAndRestoresTheEnvironment)
{
    ScopedVariable outerHome("KV_HOME", "/outer/home");
    ScopedVariable outerSettings("KV_SETTINGS");
    outerSettings.unset();
    QString root;
    {
        TempHome home;
        root = home.root();
        EXPECT_TRUE(QFileInfo(root).isDir());
        EXPECT_EQ(qEnvironmentVariable("KV_HOME"), root);
        EXPECT_EQ(Home::root(), root);
        EXPECT_EQ(SettingsKey::defaultStoreFile(), home.settingsFile());
        EXPECT_EQ(home.path(QStringLiteral("Data\\VIZuvo.db")), root + QStringLiteral("/Data/VIZuvo.db"));
    }
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(qEnvironmentVariable("KV_HOME"), QStringLiteral("/outer/home"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("KV_SETTINGS"));
    EXPECT_EQ(Home::root(), QStringLiteral("/outer/home"));
}

TEST(Home, RootFollowsOverrideThenEnvironment)
{
    ScopedVariable kvHome("KV_HOME", "/srv/kv-home");
    ScopedVariable dataHome("XDG_DATA_HOME", "/srv/data");
    Home::setRoot(QStringLiteral("/opt/venue"));
    EXPECT_EQ(Home::root(), QStringLiteral("/opt/venue"));
    Home::setRoot({});
    EXPECT_EQ(Home::root(), QStringLiteral("/srv/kv-home"));
    kvHome.unset();
    EXPECT_EQ(Home::root(), QStringLiteral("/srv/data/kv"));
    dataHome.unset();
    EXPECT_EQ(Home::root(), QDir::homePath() + QStringLiteral("/.local/share/kv"));
}

TEST(Home, ResolvesNamesOfAnyLetterCase)
{
    TempHome home;
    for (const char* file : {"data/vizuvo.DB", "Report/dit.mdb", "report/other.mdb", "Language.ini", "tmp/Temp.db"})
        writeFile(home.path(QString::fromLatin1(file)), "x");

    struct Case {
        const char* name;
        const char* expected; // below the home root
    };
    const Case cases[] = {
        {"Data\\VIZuvo.db", "data/vizuvo.DB"},          // every component by letter case
        {"data/vizuvo.DB", "data/vizuvo.DB"},
        {"Report\\dit.mdb", "Report/dit.mdb"},          // the exact folder wins over "report"
        {"report\\other.mdb", "report/other.mdb"},
        {"language.INI", "Language.ini"},
        {"DATA\\Missing.db", "data/Missing.db"},         // a missing file keeps its spelling
        {"NewFolder\\Sub\\New.ini", "NewFolder/Sub/New.ini"},
        {"tmp//.\\TEMP.DB", "tmp/Temp.db"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_EQ(Home::path(QString::fromLatin1(c.name)), expected.isEmpty() ? home.root() : home.path(expected))
            << c.name;
    }
}

TEST(Home, RefusesNamesThatLeaveTheirFolder)
{
    TempHome home;
    writeFile(home.path(QStringLiteral("Data/VIZuvo.db")), "x");
    for (const char* name : {"..\\secret.ini", "Data\\..\\..\\x", "Data/../VIZuvo.db", "/etc/passwd", "\\Data\\VIZuvo.db",
                             "C:\\KV\\Data\\VIZuvo.db"}) {
        EXPECT_TRUE(Home::path(QString::fromLatin1(name)).isEmpty()) << name;
        EXPECT_TRUE(Home::pathForWriting(QString::fromLatin1(name)).isEmpty()) << name;
    }
}

TEST(Home, PathForWritingCreatesTheFoldersOnly)
{
    TempHome home;
    writeFile(home.path(QStringLiteral("data/keep.txt")), "x");
    const QString log = Home::pathForWriting(QStringLiteral("Logs\\2024\\errorlog.ini"));
    EXPECT_EQ(log, home.path(QStringLiteral("Logs/2024/errorlog.ini")));
    EXPECT_TRUE(QFileInfo(home.path(QStringLiteral("Logs/2024"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(log));

    // An existing folder of another letter case is used, not duplicated.
    EXPECT_EQ(Home::pathForWriting(QStringLiteral("DATA\\new.db")), home.path(QStringLiteral("data/new.db")));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("DATA"))));
}
