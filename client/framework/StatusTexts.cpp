#include "framework/StatusTexts.h"

#include "framework/UCanYinPublic.h"

#include <QStringList>

namespace kv {

QString mainClockText(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
}

QString lockClockText(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy年MM月dd日  HH:mm:ss"));
}

QString marqueeText(const SessionFields& session)
{
    return QStringList{session.CompanyName,      session.CompanyTel,      session.CompanyFax,
                       session.LocalCompanyName, session.LocalCompanyTel, session.LocalCompanyFax,
                       session.LocalCompanyAddr}
        .join(QStringLiteral("  "));
}

int nextMarqueeLeft(int left, int labelWidth, int panelWidth)
{
    if (left <= 0 && left < panelWidth - labelWidth + 10)
        left = panelWidth;
    return left - 3;
}

} // namespace kv
