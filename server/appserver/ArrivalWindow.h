#pragma once
// The bytes a connection received over the last few seconds, in one-second slots. A rate averaged
// since the frame began lets a sender that started with a burst trickle on for hours; the bytes
// of the last seconds do not.
#include <QtGlobal>

#include <vector>

namespace kv::server {

class ArrivalWindow {
public:
    explicit ArrivalWindow(int seconds = 10);

    void add(qint64 bytes, qint64 nowMs);
    // Bytes added within the window's seconds before nowMs.
    qint64 recentBytes(qint64 nowMs) const;
    int seconds() const { return int(m_slots.size()); }
    void clear();

private:
    void moveTo(qint64 second);

    std::vector<qint64> m_slots;   // by second, modulo the window
    qint64 m_lastSecond = -1;
};

} // namespace kv::server
