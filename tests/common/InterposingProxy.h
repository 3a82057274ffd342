#pragma once
// Stands between clients and a server on 127.0.0.1, on a thread of its own, and passes every byte
// on, message by message, until a client's message matches a cut: then the message never reaches
// the server, or reaches it while its answer is lost or held back, or it is held back itself and
// reaches the server later, after the client has gone. What a workstation sees when the network
// or the server goes away in the middle of a save, made to happen at an exact message.
#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::test {

// Where one message of a client's byte stream ends.
class MessageFraming {
public:
    virtual ~MessageFraming() = default;
    // The length of the complete message at the front of bytes; 0 while it is incomplete.
    virtual qsizetype next(QByteArrayView bytes) = 0;
};

// KVServer's frames: a 4-byte big-endian length before each message.
std::unique_ptr<MessageFraming> frameFraming();
// PostgreSQL's frontend messages: untyped ones up to the startup message, then a type byte and a
// 4-byte length (which counts itself).
std::unique_ptr<MessageFraming> postgresFraming();

class InterposingProxy {
public:
    enum class Cut {
        DropRequest,   // the connection breaks as the message comes: the server never sees it
        DropAnswer,    // the message reaches the server; the connection breaks as its answer comes
        HoldAnswer,    // the message reaches the server; its answer never goes on, the client waits
        HoldRequest,   // the client's end breaks; the message waits, on the server's end, for a release
    };
    using Matcher = std::function<bool(QByteArrayView message)>;

    InterposingProxy(quint16 serverPort, std::function<std::unique_ptr<MessageFraming>()> framing);
    ~InterposingProxy();
    InterposingProxy(const InterposingProxy&) = delete;
    InterposingProxy& operator=(const InterposingProxy&) = delete;

    quint16 port() const { return m_port; }

    // The next message that matches is cut so; the ones after it pass. whenCut runs on the
    // proxy's thread once the cut is done: the message or its answer dropped or held.
    void cutNext(Matcher matcher, Cut cut, std::function<void()> whenCut = {});
    // Cuts made so far.
    int cuts() const { return m_cuts.load(); }
    // A held message reaches the server as the next message matching trigger comes by: before it
    // (before true) or once its answer has gone back to the client. The held message's own answer
    // is thrown away.
    void releaseHeldAround(Matcher trigger, bool before);
    // Messages matching seen so far, cut or passed.
    int seen(const Matcher& matcher) const;
    // Unreachable: the open connections break and new ones are closed at once, as a server that
    // stopped; reachable again, connections pass as before.
    void setUnreachable(bool unreachable);
    // Every open connection breaks now (returns once they are closed); new ones pass.
    void breakConnections();

private:
    struct Link;
    void run(int listener);
    void accept(int listener);
    void fromClient(Link& link);
    void fromServer(Link& link);
    void pass(Link& link, QByteArray message);
    void deliverHeld();
    static void closeEnd(int& fd);

    quint16 m_serverPort = 0;
    quint16 m_port = 0;
    std::function<std::unique_ptr<MessageFraming>()> m_framing;
    mutable std::mutex m_mutex;   // the rules and the record of messages
    Matcher m_cutMatcher;
    Cut m_cut = Cut::DropRequest;
    std::function<void()> m_whenCut;
    Matcher m_releaseTrigger;
    bool m_releaseBefore = true;
    std::vector<QByteArray> m_messages;
    std::atomic<int> m_cuts{0};
    std::atomic<bool> m_unreachable{false};
    std::atomic<int> m_breaksAsked{0};
    std::atomic<int> m_breaksDone{0};
    std::atomic<bool> m_stop{false};
    std::vector<std::unique_ptr<Link>> m_links;   // the proxy's thread only
    Link* m_held = nullptr;
    std::thread m_thread;
};

} // namespace kv::test
