/*
 * Connects this server to the head office before a transfer step and keeps that connection between
 * steps. connect() looks the head office up with queryIp under the publishing account, opens an
 * authenticated connection, registers this server when no GUID is stored, logs in as the branch
 * and compares the two clocks. The checks share the connection in m_connection, so open() must
 * succeed before any of them runs. The branch name in m_branchName is set only by a successful
 * login. Every failure logs or shows its reason and closes the connection, and some failures also
 * drop the stored GUID so that the next attempt registers again.
 */
#include "transfer/core/HeadOfficeLink.h"

#include "transfer/core/TransferSettings.h"
#include "transfer/core/TransferTexts.h"

#include "core/AddressPublisher.h"

#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"
#include "remote/ServerIdentity.h"

#include <QHostAddress>
#include <QTimeZone>

#include <cstdlib>

namespace kv::server::transfer {

// setAddress also accepts IPv6 text, so the protocol test is what limits the answer to IPv4;
// surrounding spaces are trimmed first.
bool isIpAddress(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text.trimmed()) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

HeadOfficeLink::HeadOfficeLink(TransferPrompts& prompts, TransferReport& report, LinkOptions options)
    : m_prompts(prompts), m_report(report), m_options(std::move(options))
{
}

HeadOfficeLink::~HeadOfficeLink() = default;

bool HeadOfficeLink::isOpen() const
{
    return m_connection && m_connection->isConnected();
}

remote::Connection& HeadOfficeLink::connection()
{
    return *m_connection;
}

void HeadOfficeLink::close()
{
    m_connection.reset();
}

ConnectResult HeadOfficeLink::connect(const PublishingAccount& account)
{
    m_report.setCaption(texts::LogBoxTitle);
    QString guid = BranchIdentity::load().guid;
    // An open connection is reused only while a GUID is stored; the caption then shows the name
    // remembered from the last login.
    if (isOpen() && !guid.isEmpty()) {
        m_report.setCaption(texts::LogBoxTitleWithBranch.arg(m_branchName));
        return ConnectResult::Kept;
    }
    // Cleared first so that any failure below leaves no stale branch name behind.
    m_branchName.clear();
    const QString address = queryIp(account.company, account.account, account.password);
    // Any old connection is dropped before the address is judged, so a failed lookup leaves
    // nothing open.
    close();
    if (!isIpAddress(address)) {
        m_report.log(texts::HeadOfficeUnreachable);
        return ConnectResult::Failed;
    }
    if (!open(address))
        return ConnectResult::Failed;
    try {
        // A server that did not register keeps its connection for the next attempt.
        if (guid.isEmpty() && !registerThisServer(guid))
            return ConnectResult::Failed;
        if (!checkRegistration(guid) || !checkClock())
            return ConnectResult::Failed;
    } catch (const remote::RemoteError& error) {
        m_report.log(texts::HeadOfficeUnreachable);
        m_report.log(error.message());
        close();
        return ConnectResult::Failed;
    }
    // A login can succeed with an empty branch name; the GUID is dropped so that the next connect
    // registers this server again.
    if (m_branchName.isEmpty()) {
        m_report.clearLog();
        m_report.log(texts::NoBranchName);
        close();
        BranchIdentity::clearGuid();
        return ConnectResult::Failed;
    }
    m_report.setCaption(texts::LogBoxTitleWithBranch.arg(m_branchName));
    return ConnectResult::Connected;
}

bool HeadOfficeLink::open(const QString& address)
{
    // Created before the try block so that close() in the handler has a connection to discard.
    m_connection = std::make_unique<remote::Connection>();
    try {
        remote::ServerIdentity identity;
        QString unusable;
        // A certificate that cannot be parsed is raised as a RemoteError, so one handler reports
        // it and a failed connect in the same way.
        if (!remote::ServerIdentity::parse(headOfficeCertificate(), &identity, &unusable))
            throw remote::RemoteError(remote::ErrorKind::CannotConnect, unusable);
        m_connection->setServerIdentity(identity);
        m_connection->connectTo(address.trimmed(), headOfficePort(), headOfficeAccessKey());
        return true;
    } catch (const remote::RemoteError& error) {
        m_report.log(texts::HeadOfficeUnreachable);
        m_report.log(error.message());
        m_report.log(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        close();
        return false;
    }
}

bool HeadOfficeLink::registerThisServer(QString& guid)
{
    // The GUID is made once, before the loop, so each retry after a refused registration offers
    // the same identity.
    const QString identity = newBranchGuid();
    RegistrationEntry entry;
    for (;;) {
        // The last values typed are passed back as the starting values; a null answer means the
        // user gave up.
        const std::optional<RegistrationEntry> typed = m_prompts.askRegistration(identity, entry);
        if (!typed)
            return false;
        entry = *typed;
        const RegistrationResult result = registerBranch(*m_connection, identity, entry, m_options.companyDatabase);
        if (result == RegistrationResult::Registered)
            break;
        m_prompts.showMessage(registrationMessage(result));
    }
    // The GUID is read back from the stored identity rather than taken from the local value.
    guid = BranchIdentity::load().guid;
    return true;
}

bool HeadOfficeLink::checkRegistration(const QString& guid)
{
    BranchIdentity identity = BranchIdentity::load();
    // The stored identity is used with the GUID this connect settled on.
    identity.guid = guid;
    // Registered before the head office gave out credentials: the number and password it kept
    // register it again under the same GUID, which the head office allows once.
    if (identity.credential.isEmpty() && !identity.number.isEmpty()
        && registerBranch(*m_connection, guid, {identity.number, identity.password}, m_options.companyDatabase)
               == RegistrationResult::Registered)
        identity = BranchIdentity::load();
    const std::optional<LoggedInBranch> branch = logIn(*m_connection, identity);
    // A failed login drops the GUID and closes the link, so the next connect starts with
    // registration.
    if (!branch) {
        m_prompts.showMessage(texts::RegistrationCheckFailed);
        BranchIdentity::clearGuid();
        close();
        return false;
    }
    m_branchName = branch->name;
    rememberBranchName(m_branchName);
    writeCompanyRecord(m_options.companyDatabase, {{QStringLiteral("L_Name"), m_branchName}, {QStringLiteral("L_ID"), branch->number}});
    return true;
}

// The two clocks compared as instants, whatever zone either machine keeps.
bool HeadOfficeLink::checkClock()
{
    const remote::DataPacket answer = m_connection->open(headoffice::GeneralProvider, headoffice::ServerTimeQuery);
    const QDateTime local = (m_options.clock ? m_options.clock() : QDateTime::currentDateTime()).toUTC();
    const QDateTime wall = answer.value(0, 0).toDateTime();
    // The head office's answer is taken as a UTC wall time: its date and time are kept and the UTC
    // zone is attached to them.
    const QDateTime server(wall.date(), wall.time(), QTimeZone::utc());
    // With the tolerance of 259200 ms, clocks 200000 ms apart pass and clocks 300000 ms apart
    // fail; an unreadable server time always fails.
    if (server.isValid() && std::llabs(server.msecsTo(local)) <= ClockToleranceMs)
        return true;
    m_report.clearLog();
    m_report.log(texts::ClockMismatch);
    m_report.log(texts::ServerTimeIs + server.toLocalTime().toString(texts::ClockLogFormat));
    m_report.log(texts::LocalTimeIs + local.toLocalTime().toString(texts::ClockLogFormat));
    close();
    return false;
}

} // namespace kv::server::transfer
