// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One background reading at a time for a model that reads the journal folder off the interface
// thread. A reload asked for while a reading runs is remembered and runs once, after it, so the
// model ends up showing what the folder held after the last change, however many came meanwhile.

#include <utility>

namespace nuvato {

class SerialReload {
public:
    [[nodiscard]] bool running() const { return running_; }

    // True when a reading may start now; false when one runs, which then asks for another.
    bool start() {
        if (running_) {
            again_ = true;
            return false;
        }
        running_ = true;
        return true;
    }

    // Ends the running reading; true when another was asked for meanwhile and should start.
    bool finish() {
        running_ = false;
        return std::exchange(again_, false);
    }

private:
    bool running_ = false;
    bool again_ = false;
};

} // namespace nuvato
