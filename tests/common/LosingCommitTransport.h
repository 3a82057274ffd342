#pragma once
// A carrier to the test server whose next commit reaches the server and is carried out, while its
// answer is lost with the connection: what a workstation sees when the network or the server goes
// away at the very moment of a save. The client cannot tell a kept save from a lost one.
#include "remote/Connection.h"
#include "remote/SocketTransport.h"

#include <memory>
#include <variant>

namespace kv::test {

class LosingCommitTransport : public remote::Transport {
public:
    explicit LosingCommitTransport(quint16 port)
    {
        m_inner->connectToHost(QStringLiteral("127.0.0.1"), port, 5000);
    }

    // The next commit is carried out and its answer lost.
    void loseNextCommit() { m_loseNextCommit = true; }

    remote::Reply call(const remote::Request& request) override
    {
        const auto* transaction = std::get_if<remote::TransactionRequest>(&request);
        const bool lose = m_loseNextCommit && transaction && transaction->op == remote::TransactionOp::Commit;
        remote::Reply reply = m_inner->call(request);
        if (!lose)
            return reply;
        m_loseNextCommit = false;
        m_inner->close();
        throw remote::RemoteError(remote::ErrorKind::ConnectionLostDuringCall, QStringLiteral("the answer was lost"));
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<remote::SocketTransport> m_inner = std::make_unique<remote::SocketTransport>();
    bool m_loseNextCommit = false;
};

} // namespace kv::test
