#include "appserver/InProcessTransport.h"

#include "remote/Codec.h"

namespace kv::server {

InProcessTransport::InProcessTransport(SessionOptions options)
    : m_session(std::make_unique<Session>(std::move(options)))
{
}

InProcessTransport::~InProcessTransport() = default;

remote::Reply InProcessTransport::call(const remote::Request& request)
{
    if (!m_session)
        throw remote::RemoteError(remote::ErrorKind::ConnectionLost, QStringLiteral("the connection is closed"));
    const remote::Request received = remote::decodeRequest(remote::encodeRequest(request));
    return remote::decodeReply(remote::encodeReply(m_session->handle(received)));
}

bool InProcessTransport::isOpen() const
{
    return m_session != nullptr;
}

void InProcessTransport::close()
{
    m_session.reset();
}

} // namespace kv::server
