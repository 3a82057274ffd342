#pragma once
// An in-process carrier for the connection's tests: it records the requests and answers from a
// queue, and can break at the next call as a lost connection does.
#include "remote/Connection.h"

#include <memory>
#include <optional>

namespace kv::remote::test {

// What an in-process carrier saw and what it answers, shared with the test after the
// connection has taken the carrier over.
struct FakeCarrier {
    QList<Request> requests;
    QList<Reply> replies;
    bool open = true;
    std::optional<RemoteError> breakOnNextCall;
    int callTimeoutSeconds = 0;
};

// An in-process carrier that answers from FakeCarrier's queue.
class FakeTransport : public Transport {
public:
    explicit FakeTransport(std::shared_ptr<FakeCarrier> carrier) : m_carrier(std::move(carrier)) {}

    Reply call(const Request& request) override
    {
        m_carrier->requests.append(request);
        if (m_carrier->breakOnNextCall) {
            m_carrier->open = false;
            throw *m_carrier->breakOnNextCall;
        }
        return m_carrier->replies.takeFirst();
    }
    bool isOpen() const override { return m_carrier->open; }
    void close() override { m_carrier->open = false; }
    void setCallTimeout(int seconds) override { m_carrier->callTimeoutSeconds = seconds; }

private:
    std::shared_ptr<FakeCarrier> m_carrier;
};

inline std::shared_ptr<FakeCarrier> connectOverFake(Connection& connection, QList<Reply> replies)
{
    auto carrier = std::make_shared<FakeCarrier>();
    carrier->replies = {HelloReply{}};
    carrier->replies.append(replies);
    connection.connectTo(std::make_unique<FakeTransport>(carrier), QStringLiteral("site key"));
    return carrier;
}

} // namespace kv::remote::test
