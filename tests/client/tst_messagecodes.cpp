// Every message code the program's sources show must be in the message file a new home gets.
#include "client/ClientTestSupport.h"
#include "framework/session/DefaultFiles.h"
#include "text/Gbk.h"
#include "text/IniFile.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <map>
#include <set>

using namespace kv;
using namespace kv::test;

namespace {

// Where each code is used: "path:line".
using CodeUses = std::map<QString, QStringList>;

// The code literal in the first argument of ShowMessageCode, or the second of GetMessageText.
const QRegularExpression& codeUsePattern()
{
    // The pattern matches ShowMessageCode( followed by the literal, or GetMessageText( with a
    // first argument that may hold one nested call such as section(), followed by a comma. The
    // literal may be wrapped in QStringLiteral( or QString( and may carry the u prefix. Only the
    // digits are captured, so a code passed in a variable is not found.
    static const QRegularExpression pattern(QStringLiteral(
        R"re((?:ShowMessageCode\s*\(|GetMessageText\s*\([^,;()]*(?:\([^()]*\))?[^,;()]*,)\s*(?:QStringLiteral\s*\(\s*|QString\s*\(\s*)?u?"(\d+)")re"));
    return pattern;
}

// KVTech's own codes are shipped in its own message file, which its tests check.
bool isSkippedFolder(const QString& relative)
{
    // Only the first path segment is checked, so a folder named tests deeper in the tree is still
    // scanned.
    const QString top = relative.section(u'/', 0, 0);
    return top == u"tests" || top == u"techboard" || top.startsWith(u"build") || top.startsWith(u'.');
}

CodeUses scanSources(const QString& root)
{
    CodeUses uses;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    const QDir rootDir(root);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = rootDir.relativeFilePath(path);
        if (isSkippedFolder(relative))
            continue;
        QFile file(path);
        // A file that cannot be opened is skipped without any failure.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : codeUsePattern().globalMatch(text)) {
            const int line = int(text.left(match.capturedStart()).count(u'\n')) + 1;
            uses[match.captured(1)] << QStringLiteral("%1:%2").arg(relative).arg(line);
        }
    }
    return uses;
}

std::set<QString> shippedCodes()
{
    TempHome home;
    const QString path = home.path(QStringLiteral("language.ini"));
    // The default message text is installed into a temporary home, and the keys of its china
    // section are the shipped codes.
    installDefaultFile(path, defaultMessageText());
    std::set<QString> codes;
    for (const IniEntry& entry : IniFile(path).readSection(QStringLiteral("china")))
        codes.insert(entry.key);
    return codes;
}

} // namespace

TEST(MessageCodes, ThePatternFindsTheFormsCodesAreWrittenIn)
{
    const QString sample = QStringLiteral(
        R"src(golPub().ShowMessageCode(QStringLiteral("0007"), true);
           session.ShowMessageCode( u"0011" );
           m_session->GetMessageText(QStringLiteral("china"), QStringLiteral("9100"));
           pub.GetMessageText(section(), "2004");
           ShowMessageCode(code);)src");
    QStringList found;
    for (const QRegularExpressionMatch& match : codeUsePattern().globalMatch(sample))
        found << match.captured(1);
    EXPECT_EQ(found, (QStringList{"0007", "0011", "9100", "2004"}));
}

TEST(MessageCodes, EveryCodeTheSourcesUseIsShipped)
{
    const CodeUses uses = scanSources(QStringLiteral(KV_SOURCE_DIR));
    // A scan of the wrong root would find almost no codes, which would let the loop below pass
    // without checking anything; at least six codes, 0002 among them, are required.
    ASSERT_GT(uses.size(), 5u) << "the scan found too few codes to be looking at the sources";
    EXPECT_TRUE(uses.count(QStringLiteral("0002")));
    const std::set<QString> shipped = shippedCodes();
    for (const auto& [code, where] : uses)
        EXPECT_TRUE(shipped.count(code)) << "message " << code.toStdString() << " is missing from language.ini, used at "
                                         << where.join(u", ").toStdString();
}

TEST(MessageCodes, ShippedFilesHoldOnlyTextGbkCanCarry)
{
    EXPECT_TRUE(isGbkEncodable(QString::fromUtf8(defaultMessageText())));
    EXPECT_TRUE(isGbkEncodable(QString::fromUtf8(defaultCaptionText())));
}
