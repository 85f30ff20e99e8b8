// StackThread and detached threads on POSIX threads.
#include <pthread.h>

#include "platform/fatal.h"
#include "platform/thread.h"

namespace zt {

// The new thread calls body through a pointer into this struct. The Handle must therefore outlive
// the thread, which join guarantees before it is reset.
struct StackThread::Handle {
    pthread_t thread{};
    std::function<void()> body;
};

namespace {

void* joinableEntry(void* argument) {
    // The body runs only after prepareThreadForFaults. The function is borrowed from Handle and
    // not freed here.
    prepareThreadForFaults();
    static_cast<std::function<void()>*>(argument)->operator()();
    return nullptr;
}

void* detachedEntry(void* argument) {
    prepareThreadForFaults();
    // This thread owns the heap copy made by startDetachedThread and frees it when the body
    // returns.
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

bool createThread(pthread_t& thread, std::size_t stackBytes, bool detached, void* (*entry)(void*), void* argument) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    // The attributes are destroyed whether creation succeeds or not. If the system refuses the
    // requested stack size, start fails instead of falling back to a default.
    bool ok = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
    if (ok && detached) ok = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    ok = ok && pthread_create(&thread, &attributes, entry, argument) == 0;
    pthread_attr_destroy(&attributes);
    return ok;
}

}  // namespace

StackThread::StackThread() = default;
StackThread::~StackThread() { join(); }

bool StackThread::start(std::size_t stackBytes, std::function<void()> body) {
    if (started_) return false;
    auto handle = std::make_unique<Handle>();
    handle->body = std::move(body);
    // On failure the local handle, and the body with it, is freed here. handle_ and started_ stay
    // unchanged.
    if (!createThread(handle->thread, stackBytes, false, joinableEntry, &handle->body)) return false;
    handle_ = std::move(handle);
    started_ = true;
    return true;
}

bool StackThread::isCurrent() const { return started_ && pthread_equal(handle_->thread, pthread_self()); }

void StackThread::join() {
    if (!started_) return;
    pthread_join(handle_->thread, nullptr);
    // Clearing started_ makes a second join, and the one in the destructor, do nothing.
    started_ = false;
    handle_.reset();
}

bool startDetachedThread(std::function<void()> body, std::size_t stackBytes) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    if (!createThread(thread, stackBytes, true, detachedEntry, owned.get())) return false;
    owned.release();  // the thread frees it
    return true;
}

}  // namespace zt
