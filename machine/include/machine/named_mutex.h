// A mutex with a name, shared by every process of one machine root: the
// installer holds one for as long as it runs so that a second instance
// finds it taken.
//
// It is a lock file in the root's "locks" folder held with flock, so the
// kernel releases it when the holding process ends in any way: a crashed
// or killed holder never locks out the next one. Names compare without
// regard to case, as Windows object names do.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex() { Release(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the mutex of this name without waiting. 0 when it is held now,
    // 183 (already exists) when another holder has it, else the error met
    // while opening the lock file.
    uint32_t Acquire(std::string_view name);
    // Takes the mutex, waiting for another holder to give it up for at most
    // `limit`; 258 (wait timeout) when it is still held then.
    uint32_t Wait(std::string_view name, std::chrono::milliseconds limit);
    // Gives the mutex up; nothing when it is not held.
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace machine
