// A body run on a stack of its own as a context of the calling thread: control passes
// between the caller and the body in user space, so a hand-over costs no system wake-up.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>

namespace zt {

class StackContext {
public:
    StackContext();
    StackContext(const StackContext&) = delete;
    StackContext& operator=(const StackContext&) = delete;
    ~StackContext();  // frees the stack; the body must have ended (or never run)

    // Prepares `body` on a new stack of `stackBytes` (with a guard page below it); it runs
    // at the first resume. False when the stack cannot be made. `body` must not throw.
    bool start(std::size_t stackBytes, std::function<void()> body);
    bool started() const { return started_; }
    bool finished() const;
    // From the owner: runs the body until it calls suspend() or ends.
    void resume();
    // From inside the body: back to the caller of resume().
    void suspend();

    struct Handle;  // the system's context and the stack

private:
    std::unique_ptr<Handle> handle_;
    bool started_ = false;
};

}  // namespace zt
