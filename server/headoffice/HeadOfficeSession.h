#pragma once
// The head office's data module: what KVServer in head-office mode serves each branch, over one
// PostgreSQL connection per client. It speaks the clients' protocol with the head office's
// providers: DSPQuery, DSPQuery1, dsSaleOut, DSPStore and DSPimg open, execute and apply on any
// table; DSPLStock carries each bill head's lines nested; DSPimgList opened without text lists the
// pictures; PQuery only opens. Statements are PostgreSQL's own; an open runs read-only, an execute
// takes one INSERT, UPDATE or DELETE, and every execute and apply is atomic (a savepoint inside
// DBTran). The head office's time is answered from its clock.
#include "appserver/ClientSession.h"
#include "pg/ConnectionValues.h"

#include <QDateTime>

#include <functional>

namespace kv::headoffice {

// What a branch sends to learn the head office's time; the answer is one row whose field
// ServerTime holds the head office's clock as a UTC date-time.
inline const QString ServerTimeQuery = QStringLiteral("select ServerTime=getDate()");
inline const QString ServerTimeField = QStringLiteral("ServerTime");

inline const QString GeneralProvider = QStringLiteral("DSPQuery");
inline const QString BillsProvider = QStringLiteral("dsSaleOut");
inline const QString StockProvider = QStringLiteral("DSPStore");
inline const QString LinesProvider = QStringLiteral("DSPLStock");
inline const QString LinesField = QStringLiteral("QueryLStockDetail");
inline const QString PictureListProvider = QStringLiteral("DSPimgList");
inline const QString PictureProvider = QStringLiteral("DSPimg");

struct HeadOfficeOptions {
    pg::ConnectionValues database;
    // The head office's time as a UTC instant; empty: the system clock.
    std::function<QDateTime()> clock;
};

class HeadOfficeSession : public server::ClientSession {
public:
    HeadOfficeSession(server::SessionOptions session, HeadOfficeOptions options,
                      std::shared_ptr<server::StatementWatch> watch = {});
    ~HeadOfficeSession() override;   // an open transaction is rolled back, never committed

    bool databaseFailed() const override;
    bool inTransaction() const override;
    void rollbackOpenTransaction() override;

    static const QStringList& providerNames();

protected:
    std::unique_ptr<server::ReplySteps> open(const remote::OpenRequest& request, qsizetype partBytes) override;
    remote::Reply execute(const remote::ExecuteRequest& request) override;
    remote::Reply apply(const remote::ApplyRequest& request) override;
    remote::Reply transaction(const remote::TransactionRequest& request) override;
    QString describeFailure(const std::exception& error) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The sessions of a listener in head-office mode.
server::SessionFactory headOfficeSessionFactory(HeadOfficeOptions options);

} // namespace kv::headoffice
