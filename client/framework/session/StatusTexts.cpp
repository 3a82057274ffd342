/*
 * Builds the status texts from the clock and the session's company fields; each function only
 * formats, reading nothing and keeping no state.
 */
#include "framework/session/StatusTexts.h"

#include "framework/session/UCanYinPublic.h"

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

QString localCompanyLine(const SessionFields& session)
{
    return session.LocalCompanyName + QStringLiteral("  ") + session.LocalCompanyTel + QStringLiteral("  ")
        + session.LocalCompanyFax;
}

QString marqueeText(const SessionFields& session)
{
    // join keeps empty entries, so an empty company fax still leaves both separators: four blanks
    // between the company telephone and the branch name.
    return QStringList{session.CompanyName,      session.CompanyTel,      session.CompanyFax,
                       session.LocalCompanyName, session.LocalCompanyTel, session.LocalCompanyFax,
                       session.LocalCompanyAddr}
        .join(QStringLiteral("  "));
}

QString marqueeLead(const SessionFields& session)
{
    return session.CompanyName + QStringLiteral("  ") + session.CompanyTel;
}

} // namespace kv
