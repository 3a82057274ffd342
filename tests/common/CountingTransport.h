#pragma once
// A carrier that counts the requests passing through it to the data module, for checking that
// something on the client's side (scrolling, sorting, painting a chart) asks the server nothing.
#include "remote/Connection.h"

#include <memory>
#include <utility>

namespace kv::test {

class CountingTransport : public remote::Transport {
public:
    CountingTransport(std::unique_ptr<remote::Transport> inner, int& calls) : m_inner(std::move(inner)), m_calls(calls) {}
    remote::Reply call(const remote::Request& request) override
    {
        ++m_calls;
        return m_inner->call(request);
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    void close() override { m_inner->close(); }
    void setCallTimeout(int seconds) override { m_inner->setCallTimeout(seconds); }

private:
    std::unique_ptr<remote::Transport> m_inner;
    int& m_calls;
};

} // namespace kv::test
