#pragma once
// The resident memory of this process as the kernel counts it: what is resident now, and the
// high-water mark since it was last reset. The peak is taken by the kernel at every page fault,
// so it does not depend on when a test happens to look.
#include <QtGlobal>

#include <fstream>
#include <string>

namespace kv::test {

inline qint64 statusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return 0;
}

// Starts the high-water mark of the resident memory again from what is resident now.
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline qint64 residentBytes() { return statusKilobytes("VmRSS") * 1024; }
inline qint64 peakBytes() { return statusKilobytes("VmHWM") * 1024; }

} // namespace kv::test
