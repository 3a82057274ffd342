#pragma once
// A carrier that runs each call on a session in the same process, through the same encoding as
// the socket, so tests of client windows exercise the real server and the real wire form.
#include "appserver/Session.h"
#include "remote/Connection.h"

#include <memory>

namespace kv::server {

class InProcessTransport : public remote::Transport {
public:
    explicit InProcessTransport(SessionOptions options);
    ~InProcessTransport() override;

    // Throws RemoteError ConnectionLost once closed.
    remote::Reply call(const remote::Request& request) override;
    bool isOpen() const override;
    // Ends the session as a closed socket would: an open transaction is rolled back.
    void close() override;

    Session* session() const { return m_session.get(); }   // null once closed

private:
    std::unique_ptr<Session> m_session;
};

} // namespace kv::server
