// StackThread on POSIX threads.
#include <pthread.h>

#include "platform/thread.h"

namespace zt {

struct StackThread::Handle {
    pthread_t thread{};
    std::function<void()> body;
};

namespace {
void* threadEntry(void* argument) {
    static_cast<std::function<void()>*>(argument)->operator()();
    return nullptr;
}
}  // namespace

StackThread::StackThread() = default;
StackThread::~StackThread() { join(); }

bool StackThread::start(std::size_t stackBytes, std::function<void()> body) {
    if (started_) return false;
    auto handle = std::make_unique<Handle>();
    handle->body = std::move(body);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
              pthread_create(&handle->thread, &attributes, threadEntry, &handle->body) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) return false;
    handle_ = std::move(handle);
    started_ = true;
    return true;
}

void StackThread::join() {
    if (!started_) return;
    pthread_join(handle_->thread, nullptr);
    started_ = false;
    handle_.reset();
}

}  // namespace zt
