#pragma once
// A carrier to the test server whose next commit (or apply) reaches the server and is carried out,
// while its answer is lost with the connection: what a workstation sees when the network or the
// server goes away at the very moment of a save. The client cannot tell a kept save from a lost one
// until it asks the server (remote/SaveKeys.h).
#include "remote/Connection.h"
#include "remote/SocketTransport.h"

#include <memory>
#include <variant>

namespace kv::test {

class LostAnswerTransport : public remote::Transport {
public:
    explicit LostAnswerTransport(quint16 port)
    {
        m_inner->connectToHost(QStringLiteral("127.0.0.1"), port, 5000);
    }

    // The next commit of a server transaction is carried out and its answer lost.
    void loseNextCommit() { m_lose = Lose::Commit; }
    // The next apply of a dataset's changes is carried out and its answer lost.
    void loseNextApply() { m_lose = Lose::Apply; }
    // The connection breaks as the next apply is sent: the server never sees it.
    void breakBeforeNextApply() { m_lose = Lose::ApplyUnsent; }
    // The connection breaks as the next commit is sent: the server never sees it, and rolls the
    // transaction back.
    void breakBeforeNextCommit() { m_lose = Lose::CommitUnsent; }

    remote::Reply call(const remote::Request& request) override
    {
        const auto* transaction = std::get_if<remote::TransactionRequest>(&request);
        const bool apply = std::holds_alternative<remote::ApplyRequest>(request);
        const bool lose = (m_lose == Lose::Commit && transaction && transaction->op == remote::TransactionOp::Commit)
                          || (m_lose == Lose::Apply && apply);
        const bool commit = transaction && transaction->op == remote::TransactionOp::Commit;
        if ((m_lose == Lose::ApplyUnsent && apply) || (m_lose == Lose::CommitUnsent && commit))
            breakConnection();
        remote::Reply reply = m_inner->call(request);
        if (lose)
            breakConnection();
        return reply;
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    void close() override { m_inner->close(); }

private:
    enum class Lose { Nothing, Commit, Apply, ApplyUnsent, CommitUnsent };

    [[noreturn]] void breakConnection()
    {
        m_lose = Lose::Nothing;
        m_inner->close();
        throw remote::RemoteError(remote::ErrorKind::ConnectionLostDuringCall, QStringLiteral("the connection broke"));
    }

    std::unique_ptr<remote::SocketTransport> m_inner = std::make_unique<remote::SocketTransport>();
    Lose m_lose = Lose::Nothing;
};

// Connects over a carrier that loses answers; the connection's way back, when it asks about a
// save whose answer was lost, is a plain carrier to the same server.
inline LostAnswerTransport& connectLosingAnswers(remote::Connection& connection, quint16 port)
{
    auto carrier = std::make_unique<LostAnswerTransport>(port);
    LostAnswerTransport& losing = *carrier;
    connection.connectTo(std::move(carrier), {}, [port]() -> std::unique_ptr<remote::Transport> {
        auto plain = std::make_unique<remote::SocketTransport>();
        plain->connectToHost(QStringLiteral("127.0.0.1"), port, 5000);
        return plain;
    });
    return losing;
}

} // namespace kv::test
