/*
 * Relays TCP connections from a loopback listener to a server port on its own thread. It polls the
 * listener and both ends of each link, and cuts the client's bytes into whole messages with a
 * framing made per connection. Each message is recorded and checked against the one pending cut
 * rule and the release trigger; the rules are set from other threads under m_mutex, while links
 * and the held message are touched only by the proxy thread. Break and unreachable requests arrive
 * through atomics and are applied at the top of each poll turn.
 */
#include "common/InterposingProxy.h"

#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kv::test {

namespace {

// The poll timeout, so the stop flag, break requests and unreachable are looked at every 10 ms
// even with no traffic.
constexpr int PollMs = 10;
// How long deliverHeld waits for the held message's answer; the proxy thread does nothing else
// meanwhile.
constexpr int HeldAnswerWaitMs = 60 * 1000;

class FrameFraming : public MessageFraming {
public:
    // For example, 00 00 00 05 followed by 5 bytes gives 9; with only 8 bytes available it gives
    // 0.
    qsizetype next(QByteArrayView bytes) override
    {
        if (bytes.size() < 4)
            return 0;
        const qsizetype length = 4 + qsizetype(qFromBigEndian<quint32>(bytes.data()));
        return bytes.size() >= length ? length : 0;
    }
};

class PostgresFraming : public MessageFraming {
public:
    // Before startup the length at offset 0 counts the whole message. After it, a type byte comes
    // first, so a 'Q' with length 13 spans 14 bytes. m_started is set only after the startup
    // message's own length has been worked out, so that message is framed untyped.
    qsizetype next(QByteArrayView bytes) override
    {
        const qsizetype header = m_started ? 5 : 4;
        if (bytes.size() < header)
            return 0;
        const qsizetype length = (m_started ? 1 : 0) + qsizetype(qFromBigEndian<quint32>(bytes.data() + header - 4));
        if (bytes.size() < length)
            return 0;
        // The startup message names protocol 3.0; the requests before it (SSL, GSS) do not.
        if (!m_started && length >= 8 && qFromBigEndian<quint32>(bytes.data() + 4) == 196608)
            m_started = true;
        return length;
    }

private:
    bool m_started = false;
};

// With the address's port left at 0, the kernel picks a free one, and getsockname reads it back. A
// failure throws from the constructor.
int listenOnLoopback(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("the proxy cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Returns -1 when the server refuses, and accept then closes the client's end.
int connectToLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, QByteArrayView bytes)
{
    while (fd >= 0 && !bytes.isEmpty()) {
        // Partial sends are looped over. An error stops silently, and an fd of -1 sends nothing,
        // so sending to a closed end does nothing. MSG_NOSIGNAL turns a vanished peer into an
        // error instead of SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes = bytes.sliced(sent);
    }
}

// What is there to read now; empty at the end of the stream or on an error.
QByteArray readSome(int fd)
{
    // At most 64 KiB per call, so a longer message takes several reads; fromClient keeps the part
    // it has in pending.
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    const ssize_t read = ::recv(fd, bytes.data(), size_t(bytes.size()), 0);
    bytes.resize(read > 0 ? read : 0);
    return bytes;
}

} // namespace

std::unique_ptr<MessageFraming> frameFraming()
{
    // The proxy calls the factory once per accepted connection, because PostgresFraming keeps
    // per-connection state.
    return std::make_unique<FrameFraming>();
}

std::unique_ptr<MessageFraming> postgresFraming()
{
    return std::make_unique<PostgresFraming>();
}

// One client connection and its server connection. An end is -1 once closed, and the link is done
// when both are.
struct InterposingProxy::Link {
    int client = -1;
    int server = -1;
    std::unique_ptr<MessageFraming> framing;
    QByteArray pending;       // the client's bytes of a message not yet complete
    enum class State { Passing, DroppingAnswer, HoldingAnswer } state = State::Passing;
    QByteArray held;          // a held request, for the server's end
    bool releaseAfterAnswer = false;
    std::function<void()> whenCut;   // once the answer that is cut comes

    bool done() const { return client < 0 && server < 0; }
};

// The listener is bound before the thread starts, so port() is valid when the constructor returns.
InterposingProxy::InterposingProxy(quint16 serverPort, std::function<std::unique_ptr<MessageFraming>()> framing)
    : m_serverPort(serverPort), m_framing(std::move(framing))
{
    const int listener = listenOnLoopback(&m_port);
    m_thread = std::thread([this, listener] { run(listener); });
}

InterposingProxy::~InterposingProxy()
{
    // The thread sees m_stop at its next turn, unless deliverHeld is still waiting for an answer.
    m_stop = true;
    m_thread.join();
}

// Replaces a rule that has not matched yet; only one cut can be pending.
void InterposingProxy::cutNext(Matcher matcher, Cut cut, std::function<void()> whenCut)
{
    const std::lock_guard lock(m_mutex);
    m_cutMatcher = std::move(matcher);
    m_cut = cut;
    m_whenCut = std::move(whenCut);
}

void InterposingProxy::releaseHeldAround(Matcher trigger, bool before)
{
    const std::lock_guard lock(m_mutex);
    m_releaseTrigger = std::move(trigger);
    m_releaseBefore = before;
}

// pass records every complete message before applying a cut, so cut messages are counted too.
int InterposingProxy::seen(const Matcher& matcher) const
{
    const std::lock_guard lock(m_mutex);
    int count = 0;
    for (const QByteArray& message : m_messages)
        count += matcher(message) ? 1 : 0;
    return count;
}

void InterposingProxy::setUnreachable(bool unreachable)
{
    // Applied by the proxy thread at its next turn: run closes the links, and accept refuses new
    // ones.
    m_unreachable = unreachable;
}

void InterposingProxy::breakConnections()
{
    // Waits until run has reached this request's count, so the links are closed when it returns.
    // The held link is left alone.
    const int asked = ++m_breaksAsked;
    while (m_breaksDone.load() < asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void InterposingProxy::closeEnd(int& fd)
{
    // The fd becomes -1 before it is closed, so a second call does nothing, and done() and the fd
    // checks in run see the end as gone.
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

void InterposingProxy::run(int listener)
{
    while (!m_stop) {
        const int breaks = m_breaksAsked.load();
        // While unreachable this runs every turn. It also sets m_breaksDone, so breakConnections
        // callers never wait on it.
        if (m_unreachable || breaks > m_breaksDone.load()) {
            for (const auto& link : m_links) {
                if (link.get() != m_held) {
                    closeEnd(link->client);
                    closeEnd(link->server);
                }
            }
            m_breaksDone = breaks;
        }
        // The held link is kept even when both ends are closed, because m_held points into it.
        std::erase_if(m_links, [this](const std::unique_ptr<Link>& link) { return link->done() && link.get() != m_held; });
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        // owners[i] names the link and the end of watched[i]. Entry 0 is the listener, with no
        // link.
        std::vector<std::pair<Link*, bool>> owners{{nullptr, false}};
        for (const auto& link : m_links) {
            if (link->client >= 0) {
                watched.push_back({link->client, POLLIN, 0});
                owners.emplace_back(link.get(), true);
            }
            if (link->server >= 0 && link.get() != m_held) {
                watched.push_back({link->server, POLLIN, 0});
                owners.emplace_back(link.get(), false);
            }
        }
        // On a timeout or an error the loop starts over, so the stop flag gets checked.
        if (::poll(watched.data(), nfds_t(watched.size()), PollMs) <= 0)
            continue;
        // Each handler checks that the link's fd still matches, because an earlier handler in the
        // same turn may have closed that end.
        for (size_t i = 0; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            auto [link, client] = owners[i];
            if (!link)
                accept(listener);
            else if (client && link->client == watched[i].fd)
                fromClient(*link);
            else if (!client && link->server == watched[i].fd)
                fromServer(*link);
        }
    }
    // On stop every end is closed, the held link's included.
    for (const auto& link : m_links) {
        closeEnd(link->client);
        closeEnd(link->server);
    }
    ::close(listener);
}

void InterposingProxy::accept(int listener)
{
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0)
        return;
    // When unreachable, or when the server refuses, the client is accepted and closed at once, so
    // it sees a closed connection rather than a hang.
    const int server = m_unreachable ? -1 : connectToLoopback(m_serverPort);
    if (server < 0) {
        ::close(client);
        return;
    }
    auto link = std::make_unique<Link>();
    link->client = client;
    link->server = server;
    link->framing = m_framing();
    m_links.push_back(std::move(link));
}

void InterposingProxy::fromClient(Link& link)
{
    const QByteArray bytes = readSome(link.client);
    if (bytes.isEmpty()) {
        // The client went away: a server waiting for the rest of nothing is told so.
        closeEnd(link.client);
        // The held link keeps its server end open for deliverHeld.
        if (&link != m_held)
            closeEnd(link.server);
        return;
    }
    link.pending += bytes;
    // Stops once a DropRequest cut has closed the client end; bytes left in pending are not sent.
    while (link.client >= 0) {
        const qsizetype length = link.framing->next(link.pending);
        if (length <= 0)
            return;
        QByteArray message = link.pending.left(length);
        link.pending.remove(0, length);
        pass(link, std::move(message));
    }
}

// The rules are read and cleared under the lock, then acted on after it is released, so sends and
// whenCut run without m_mutex. A matched cut or trigger is used once, and later messages pass.
void InterposingProxy::pass(Link& link, QByteArray message)
{
    Matcher cutMatcher;
    Cut cut = Cut::DropRequest;
    std::function<void()> whenCut;
    bool release = false;
    bool releaseBefore = true;
    {
        const std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
        if (m_cutMatcher && m_cutMatcher(message)) {
            cutMatcher = std::exchange(m_cutMatcher, {});
            cut = m_cut;
            whenCut = std::exchange(m_whenCut, {});
        }
        if (m_held && m_releaseTrigger && m_releaseTrigger(message)) {
            m_releaseTrigger = {};
            release = true;
            releaseBefore = m_releaseBefore;
        }
    }
    // Released before: the held message reaches the server ahead of this one. Released after:
    // fromServer delivers it once this link's answer arrives.
    if (release && releaseBefore)
        deliverHeld();
    else if (release)
        link.releaseAfterAnswer = true;
    if (!cutMatcher) {
        sendAll(link.server, message);
        return;
    }
    ++m_cuts;
    switch (cut) {
    // The message is never sent, and whenCut runs at once below.
    case Cut::DropRequest:
        closeEnd(link.client);
        closeEnd(link.server);
        break;
    // The message is sent. whenCut moves to the link and runs in fromServer when the first answer
    // bytes come.
    case Cut::DropAnswer:
    case Cut::HoldAnswer:
        sendAll(link.server, message);
        link.state = cut == Cut::DropAnswer ? Link::State::DroppingAnswer : Link::State::HoldingAnswer;
        link.whenCut = std::move(whenCut);
        return;
    // The message is kept and the client end closed. The server end stays open but unwatched until
    // deliverHeld.
    case Cut::HoldRequest:
        link.held = std::move(message);
        m_held = &link;
        closeEnd(link.client);
        break;
    }
    if (whenCut)
        whenCut();
}

void InterposingProxy::fromServer(Link& link)
{
    const QByteArray bytes = readSome(link.server);
    // Only on real answer bytes: a server that closes without answering does not run whenCut.
    if (link.whenCut && !bytes.isEmpty())
        std::exchange(link.whenCut, {})();
    if (bytes.isEmpty() || link.state == Link::State::DroppingAnswer) {
        closeEnd(link.server);
        closeEnd(link.client);
        return;
    }
    // Held answers are read and thrown away, so the client waits while the server end stays
    // drained.
    if (link.state == Link::State::HoldingAnswer)
        return;
    sendAll(link.client, bytes);
    // Set by pass for a release after: the held message goes out after the first answer bytes
    // reach the client.
    if (std::exchange(link.releaseAfterAnswer, false))
        deliverHeld();
}

// The held message goes to the server now, and its answer is waited for and thrown away, so the
// server has done with it before anything else passes.
void InterposingProxy::deliverHeld()
{
    // m_held is cleared first, so run can drop the link once its server end is closed here.
    Link* held = std::exchange(m_held, nullptr);
    if (!held || held->server < 0)
        return;
    sendAll(held->server, held->held);
    pollfd answer{held->server, POLLIN, 0};
    // The answer is read and ignored. On a timeout nothing is read, and the server end is closed
    // either way.
    if (::poll(&answer, 1, HeldAnswerWaitMs) > 0)
        readSome(held->server);
    closeEnd(held->server);
}

} // namespace kv::test
