#pragma once
// The hourglass while the program works without processing events, so the user sees it is busy.
namespace kv {

// The hourglass for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The result of work done under the hourglass, which is gone again before the result is shown.
template <typename Work>
auto withWaitCursor(Work&& work)
{
    WaitCursor wait;
    return work();
}

} // namespace kv
