#pragma once
// ConnectHeadOffice: the connection to the head office that every transfer step is preceded by,
// open only while this server is registered there (L_FD) and the two clocks agree. It registers
// this server when it has no identity yet. Runs on the transfer's worker thread; it owns the
// connection, which is kept open between steps.
#include "transfer/core/TransferPrompts.h"
#include "transfer/core/TransferSteps.h"

#include "core/PublishingAccount.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace kv::remote {
class Connection;
}

namespace kv::server::transfer {

// How far the clocks of the branch and the head office may be apart: 0.003 day.
inline constexpr qint64 ClockToleranceMs = 259200;

struct LinkOptions {
    QString companyDatabase;              // Data/VIZuvo.db, whose B_AccountInf takes the branch
    std::function<QDateTime()> clock;     // this server's time (any zone); empty: the system clock
};

enum class ConnectResult {
    Kept,          // the connection was open and this server registered: nothing was checked again
    Connected,     // a new connection passed every check
    Failed,        // no connection; the report or a message said why
};

class HeadOfficeLink {
public:
    HeadOfficeLink(TransferPrompts& prompts, TransferReport& report, LinkOptions options);
    ~HeadOfficeLink();
    HeadOfficeLink(const HeadOfficeLink&) = delete;
    HeadOfficeLink& operator=(const HeadOfficeLink&) = delete;

    // The head office is looked up at the IP registry under account (the account box's values).
    ConnectResult connect(const PublishingAccount& account);
    bool isOpen() const;
    remote::Connection& connection();   // only while open
    QString branchName() const { return m_branchName; }
    void close();

private:
    bool open(const QString& address);
    bool registerThisServer(QString& guid);
    bool checkRegistration(const QString& guid);
    bool checkClock();

    TransferPrompts& m_prompts;
    TransferReport& m_report;
    LinkOptions m_options;
    std::unique_ptr<remote::Connection> m_connection;
    QString m_branchName;
};

// Whether the registry's answer is an address the transfer can reach: IPv4 only.
bool isIpAddress(const QString& text);

} // namespace kv::server::transfer
