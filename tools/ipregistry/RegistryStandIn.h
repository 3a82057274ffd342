#pragma once
// A local stand-in of the IP registry web service on its own thread, for tests, the demo and
// diagnostics. Besides acting as the registry it can misbehave on purpose (fixed pages, silence,
// a closed connection, a reply in delayed pieces) and it records every request it receives.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace kv {

// How the stand-in answers each request.
struct StandInReply {
    enum class Kind {
        Registry,     // registrations are remembered, lookups answered from them
        Page,         // every request gets a page whose body is `body`
        Pieces,       // every request gets the bytes of `pieces`, `pieceDelayMs` apart
        Silent,       // the connection stays open without a word until the client gives up
        CloseAtOnce,  // the connection is closed as soon as it is accepted
    };
    Kind kind = Kind::Registry;
    QByteArray body;
    QList<QByteArray> pieces;
    int pieceDelayMs = 0;

    static StandInReply registry() { return {}; }
    static StandInReply page(const QByteArray& body) { return {Kind::Page, body, {}, 0}; }
    static StandInReply inPieces(const QList<QByteArray>& pieces, int delayMs) { return {Kind::Pieces, {}, pieces, delayMs}; }
    static StandInReply silent() { return {Kind::Silent, {}, {}, 0}; }
    static StandInReply closeAtOnce() { return {Kind::CloseAtOnce, {}, {}, 0}; }
};

// A whole HTTP reply carrying an HTML page whose body is body, as the service sends it.
QByteArray registryPage(const QByteArray& body);

// A request as the stand-in understood it; the values are the decoded GBK bytes.
struct RegistryQuery {
    QByteArray action;   // "query" or "regupdate"
    QByteArray company;
    QByteArray account;
    QByteArray password;

    static RegistryQuery parse(const QByteArray& request);
};

// One request and what the stand-in did with it.
struct StandInExchange {
    QByteArray request;   // exactly as received, up to the blank line ending the header
    QString peer;         // the caller's address
    QByteArray answer;    // the page body sent, empty when no page was sent
};

class RegistryStandIn {
public:
    // Starts listening on address:port (0 picks a free port); see isListening().
    explicit RegistryStandIn(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    ~RegistryStandIn();
    RegistryStandIn(const RegistryStandIn&) = delete;
    RegistryStandIn& operator=(const RegistryStandIn&) = delete;

    bool isListening() const { return m_listening; }
    QString errorString() const { return m_errorString; }
    quint16 port() const { return m_port; }

    void setReply(const StandInReply& reply);
    // In registry mode, the address a lookup without a registration answers (else "Error").
    void setFallbackAddress(const QByteArray& address);
    // Called on the stand-in's thread after each request was answered.
    void setObserver(std::function<void(const StandInExchange&)> observer);

    QList<QByteArray> requests() const;

private:
    struct State;
    class Server;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThread> m_thread;
    Server* m_server = nullptr;
    bool m_listening = false;
    QString m_errorString;
    quint16 m_port = 0;
};

} // namespace kv
