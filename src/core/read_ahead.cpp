// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_ahead.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace nuvato {
namespace {

// One of the two buffers and what the reader left in it.
struct Slot {
    std::span<std::byte> buffer;
    std::size_t length = 0;
    // True from when the reader has filled the buffer until the consumer is done with it; the
    // reader writes only while it is false.
    bool full = false;
};

} // namespace

// Reads and consumes in turn on the calling thread. With a 4-byte buffer, 10 bytes come as 4, 4
// and 2 and the short piece ends the loop; 8 bytes need a third read, which returns 0.
std::error_code readInPieces(ReadHandle& handle, std::span<std::byte> buffer,
                             const std::function<bool(std::span<const std::byte>)>& consume) {
    for (;;) {
        std::size_t bytesRead = 0;
        if (const auto ec = handle.read(buffer, bytesRead)) {
            return ec;
        }
        if (bytesRead == 0) {
            return {};
        }
        if (!consume(buffer.first(bytesRead))) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        if (bytesRead < buffer.size()) {
            return {}; // a short piece is the last: asking again would only hear so
        }
    }
}

// A second thread fills the two buffers alternately while the calling thread consumes them in the
// same order, so the next piece can load during consume().
std::error_code readAhead(ReadHandle& handle, std::span<std::byte> first,
                          std::span<std::byte> second,
                          const std::function<bool(std::span<const std::byte>)>& consume) {
    std::mutex mutex;
    std::condition_variable changed;
    Slot slots[2] = {{first}, {second}};
    bool ended = false;     // the reader met the end of the file or an error
    bool abandoned = false; // the consumer stopped early
    std::error_code readError;

    const auto readAll = [&] {
        for (std::size_t next = 0;; next ^= 1) {
            Slot& slot = slots[next];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !slot.full || abandoned; });
                if (abandoned) {
                    return;
                }
            }
            std::size_t bytesRead = 0;
            // Read without the lock, which the consumer needs to hand back the other slot.
            const auto ec = handle.read(slot.buffer, bytesRead);
            std::lock_guard lock(mutex);
            if (ec || bytesRead == 0) {
                readError = ec;
                ended = true;
                changed.notify_all();
                return;
            }
            slot.length = bytesRead;
            slot.full = true;
            ended = bytesRead < slot.buffer.size(); // a short piece is the last
            changed.notify_all();
            if (ended) {
                return;
            }
        }
    };

    std::thread reader;
    try {
        reader = std::thread(readAll);
    } catch (const std::system_error&) {
        // Nothing has been read yet, so reading in turn with one buffer starts from the same
        // place.
        return readInPieces(handle, first, consume);
    }

    std::error_code result;
    for (std::size_t next = 0;; next ^= 1) {
        Slot& slot = slots[next];
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slot.full || ended; });
            // `full` decides before `ended`: a short last piece sets both and must still be
            // consumed.
            if (!slot.full) {
                result = readError; // pieces are filled in order: nothing is left behind
                break;
            }
        }
        const bool goOn = consume(slot.buffer.first(slot.length));
        std::lock_guard lock(mutex);
        slot.full = false;
        changed.notify_all();
        if (!goOn) {
            // Although notified already, the reader cannot test this until the lock is released.
            abandoned = true;
            result = std::make_error_code(std::errc::operation_canceled);
            break;
        }
    }
    // The reader uses this function's locals by reference, so it must finish before they go; after
    // a cancel this waits out a read under way.
    reader.join();
    return result;
}

} // namespace nuvato
