// A thread with a stack size of the caller's choice (std::thread cannot set one).
#pragma once
#include <cstddef>
#include <functional>
#include <memory>

namespace zt {

class StackThread {
public:
    StackThread();
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;
    ~StackThread();  // joins a thread still running

    // Starts `body` on a new thread with `stackBytes` of stack. False when it cannot start.
    bool start(std::size_t stackBytes, std::function<void()> body);
    bool joinable() const { return started_; }
    void join();

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    bool started_ = false;
};

}  // namespace zt
