#pragma once
// The clients' connection to KVServer's data module (SocketCon): synchronous calls that process
// no events while waiting, so a timer can never slip a statement into the middle of a
// DBTran ... DBComit sequence. Failures are RemoteError with a kind, never a text to parse.
#include "remote/Protocol.h"
#include "remote/SaveKeys.h"
#include "remote/ServerIdentity.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kv::remote {

// Seconds a call waits for the server before it counts as a lost connection, unless the program
// sets its own.
inline constexpr int DefaultCallTimeoutSeconds = 120;
// How often a waiting call looks at its watcher.
inline constexpr std::chrono::milliseconds WatchInterval{100};

// Sees a call while it waits for its reply, so that a program can show that it waits and let the
// user give up. It is called on the waiting thread, in the middle of the call.
class CallWatcher {
public:
    virtual ~CallWatcher() = default;
    // The call has waited this long so far; asked about every WatchInterval while no reply is
    // complete. False gives the call up: the connection is closed and the call fails with
    // CallAbandoned.
    virtual bool keepWaiting(std::chrono::milliseconds waited) = 0;
    // The call that was asked about ended, answered or not.
    virtual void waitEnded() = 0;
};

// One request/reply round trip over some carrier (a socket, or a session in the same process).
class Transport {
public:
    virtual ~Transport() = default;
    // Throws RemoteError: ConnectionLostDuringCall when the carrier breaks during the call,
    // ProtocolMismatch when what comes back is not our protocol.
    virtual Reply call(const Request& request) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Seconds allowed for one reply; a carrier that answers at once may ignore it.
    virtual void setCallTimeout(int /*seconds*/) {}
    // Asked while a call waits; null for none. A carrier that answers at once may ignore it.
    virtual void setCallWatcher(CallWatcher* /*watcher*/) {}
};

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // Connects over TCP and says hello. Throws RemoteError: CannotConnect, ProtocolMismatch or
    // Refused. A connection already open is replaced only once the new one has said hello; a
    // failure leaves it open.
    void connectTo(const QString& host, quint16 port, const QString& accessKey = {}, int timeoutMs = 10000);
    // The server certificate the next connectTo() over TCP insists on; unset: plain TCP.
    void setServerIdentity(const ServerIdentity& identity) { m_serverIdentity = identity; }
    // Says hello over an already open carrier (the in-process backend of widget tests). remake,
    // when given, makes a new carrier to the same place for reconnect().
    void connectTo(std::unique_ptr<Transport> transport, const QString& accessKey = {},
                   std::function<std::unique_ptr<Transport>()> remake = {});
    // Connects again the way the last connectTo did (the same host, port, key and certificate, or
    // the carrier remake gives); false when that fails or there is no such way.
    bool reconnect();
    void close();
    bool isConnected() const;
    // "host:port" of the last connectTo over TCP; empty for a given carrier.
    QString peer() const { return m_peer; }
    // Between dbTran and the commit or rollback that ends it.
    bool inTransaction() const { return m_transactionOpen; }

    // From now on every save carries a key (the commit; an execute or apply outside a
    // transaction), with the origin asked at each save; an empty origin turns keys off.
    void enableSaveKeys(std::function<SaveOrigin()> origin) { m_saveOrigin = std::move(origin); }
    bool savesCarryKeys() const { return bool(m_saveOrigin); }
    // Settles saves whose answer was lost; without one the connection reconnects and asks by
    // itself, telling nobody. Not owned.
    void setLostSaveHandler(LostSaveHandler* handler) { m_lostSaves = handler; }
    // What the server holds of the save with this key; throws RemoteError as any call.
    SaveStateReply askSave(const QString& key);

    // Each call throws RemoteError: ServerError with the server's message, or a connection kind.
    DataPacket open(const QString& provider, const QString& sql, const QVariantList& params = {});
    // Several opens in one round trip, their results in the same order. The results together must
    // fit in one reply (ServerError otherwise, as for a failed open: nothing is returned then).
    QList<DataPacket> openAll(const QList<OpenRequest>& opens);
    int execute(const QString& provider, const QString& sql, const QVariantList& params = {});
    ApplyResult apply(const QString& provider, const Delta& delta, int maxErrors = 0);
    void dbTran();
    void dbComit();
    void dbRoll();

    // Seconds without a byte of the reply before the call counts as a lost connection; 0 waits
    // without limit.
    void setCallTimeout(int seconds);
    int callTimeout() const { return m_callTimeoutSeconds; }
    // Asked while each call waits; null for none. Not owned: it must outlive the connection or be
    // taken away first.
    void setCallWatcher(CallWatcher* watcher);
    CallWatcher* callWatcher() const { return m_watcher; }

signals:
    void connected();
    // The connection ended: closed here, by the server while idle, or during a call.
    void disconnected();

private:
    void adopt(std::unique_ptr<Transport> transport);
    // Emits disconnected() once per connection; callers touch no member afterwards, since a
    // receiver may delete this object.
    void notifyClosed();
    Reply callOnce(const Request& request);
    // The reply; a save whose answer was lost is settled first (SaveKeys.h).
    Reply roundTrip(const Request& request, const std::optional<SaveTag>& save = std::nullopt);
    template <typename Wanted>
    Wanted expect(const Request& request, const std::optional<SaveTag>& save = std::nullopt);
    std::optional<SaveTag> newSaveTag() const;
    Reply settleUnanswered(const Request& request, const SaveTag& save);
    SaveStateReply settleQuietly(const UnansweredSave& save);

    std::unique_ptr<Transport> m_transport;
    std::function<void()> m_reconnect;   // the way the last connectTo went
    QString m_peer;
    std::function<SaveOrigin()> m_saveOrigin;
    LostSaveHandler* m_lostSaves = nullptr;
    bool m_transactionOpen = false;
    CallWatcher* m_watcher = nullptr;
    int m_callTimeoutSeconds = DefaultCallTimeoutSeconds;
    ServerIdentity m_serverIdentity;
    bool m_open = false;   // between a successful hello and the first sign of the end
    bool m_calling = false;
};

} // namespace kv::remote
