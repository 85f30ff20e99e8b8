// Every thread of the program starts here: each gets its alternate signal stack first, so a
// fault on it (a stack overflow included) still reaches the fatal handlers. std::thread and
// pthread_create are used nowhere else.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>

namespace zt {

// The stack of a thread that does not ask for a size (as std::thread's default).
constexpr std::size_t kDefaultThreadStack = std::size_t{8} << 20;

class StackThread {
public:
    StackThread();
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;
    ~StackThread();  // joins a thread still running

    // Starts `body` on a new thread with `stackBytes` of stack. False when it cannot start.
    bool start(std::size_t stackBytes, std::function<void()> body);
    bool start(std::function<void()> body) { return start(kDefaultThreadStack, std::move(body)); }
    bool joinable() const { return started_; }
    // True on the thread this object started.
    bool isCurrent() const;
    void join();

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    bool started_ = false;
};

// A thread nobody joins; false when it could not be started.
bool startDetachedThread(std::function<void()> body, std::size_t stackBytes = kDefaultThreadStack);

}  // namespace zt
