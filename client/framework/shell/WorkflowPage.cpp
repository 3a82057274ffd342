/*
 * Loads the navigation panel's workflow page from disk and sorts its links. parseWorkflowLink
 * turns an address containing "@" into a command number or marks it malformed. WorkflowPage
 * remembers the path it loaded so that resolve can turn relative links into full addresses.
 */
#include "framework/shell/WorkflowPage.h"

#include "text/Gbk.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextDocument>

namespace kv {

namespace {

QString decodePage(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // One invalid UTF-8 sequence makes the whole file be read as GBK.
    return utf8.hasError() ? fromGbk(bytes) : text;
}

} // namespace

WorkflowLink parseWorkflowLink(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at < 0)
        return {};
    bool isNumber = false;
    // For example, "run@ 3009 " gives 3009, while "run@" or "run@x" is malformed.
    const int tag = address.mid(at + 1).trimmed().toInt(&isNumber);
    if (!isNumber)
        return {WorkflowLink::Kind::Malformed, 0};
    return {WorkflowLink::Kind::Command, tag};
}

WorkflowPage::WorkflowPage(QWidget* parent)
    : QTextBrowser(parent)
{
    // Links are handled by the main window: commands run, other addresses are followed there.
    setOpenLinks(false);
}

bool WorkflowPage::loadPage(const QString& path)
{
    // Kept even when opening fails, so resolve still works against that path.
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        clear();
        return false;
    }
    document()->setBaseUrl(QUrl::fromLocalFile(path));
    setHtml(decodePage(file.readAll()));
    return true;
}

QUrl WorkflowPage::resolve(const QUrl& link) const
{
    return m_path.isEmpty() ? link : QUrl::fromLocalFile(m_path).resolved(link);
}

} // namespace kv
