// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace nuvato {

// Memory-pressure levels an event carries.
struct MemoryPressureLevels {
    bool warning = false;
    bool critical = false;
};

// Watches the kernel's pressure-stall information for memory on a thread of its own. A trigger
// that fires is reported as the warning level; once the pressure has stayed quiet for the quiet
// period after an event, an event with neither level follows. Destroying the watch stops its
// thread promptly.
class MemoryPressureWatch {
public:
    using Handler = std::function<void(MemoryPressureLevels)>;

    // How long no trigger may fire before the pressure counts as gone.
    static constexpr std::chrono::milliseconds defaultQuietPeriod{10'000};

    // Arms a trigger on the process's cgroup memory.pressure, else on /proc/pressure/memory.
    // Nothing (and no thread) when the kernel offers neither or refuses the trigger.
    static std::unique_ptr<MemoryPressureWatch> start(Handler handler);

    // Watches an already armed descriptor (taken over, closed by the watch) for `events`; with
    // POLLIN among them, whatever is readable is drained after each event. For tests.
    MemoryPressureWatch(int armedFd, short events, Handler handler,
                        std::chrono::milliseconds quietPeriod = defaultQuietPeriod);
    ~MemoryPressureWatch();
    MemoryPressureWatch(const MemoryPressureWatch&) = delete;
    MemoryPressureWatch& operator=(const MemoryPressureWatch&) = delete;

private:
    void run();

    int fd_;
    int stopFd_;
    short events_;
    Handler handler_;
    std::chrono::milliseconds quietPeriod_;
    std::thread thread_;
};

} // namespace nuvato
