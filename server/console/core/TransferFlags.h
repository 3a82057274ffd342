#pragma once
// The branch transfer's three flags, owned by the console's controller and read by the transfer's
// worker thread: idle (the transfer is off: its timers and its account check do nothing), busy
// (a transfer group or one of its windows is at work: buttons refuse, timers skip, the console's
// publishing waits) and paused (a settings or picture window is open: steps wait where they
// stand). Busy and paused are held by whoever sets them, for as long as its hold lives; the
// console's clock clears after a while only a busy flag nobody holds.
#include <QMutex>
#include <QWaitCondition>

#include <memory>

namespace kv::server {

inline constexpr char TransferEnabledValue[] = "TransferEnabled";

// "TransferEnabled" under "SOFTWARE\Tarnel\Socket Server\Settings": "1" switches the branch
// transfer on; anything else leaves it off.
bool isTransferEnabled();

// Made with std::make_shared: a hold keeps the flags alive.
class TransferFlags : public std::enable_shared_from_this<TransferFlags> {
public:
    // Releases its flag when the last copy goes.
    using Hold = std::shared_ptr<void>;

    bool isIdle() const;
    void setIdle(bool idle);

    bool isBusy() const;
    [[nodiscard]] Hold holdBusy();
    bool isBusyHeld() const;
    // The flag nobody holds (tests, and what the console's clock clears).
    void setBusy(bool busy);

    bool isPaused() const;
    [[nodiscard]] Hold holdPaused();
    // Blocks the calling thread while the transfer is paused; returns at once otherwise.
    void waitWhilePaused() const;

private:
    Hold hold(int TransferFlags::*counter);

    mutable QMutex m_mutex;
    mutable QWaitCondition m_resumed;
    bool m_idle = true;
    bool m_busy = false;
    int m_busyHolds = 0;
    int m_pauseHolds = 0;
};

} // namespace kv::server
