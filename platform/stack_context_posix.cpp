// StackContext on ucontext, with a mapped stack and the address sanitizer told of every
// switch between stacks.
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "platform/stack_context.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZT_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_ASAN_FIBERS 1
#endif
#endif
#ifdef ZT_ASAN_FIBERS
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace zt {

namespace {
// The C library's own switch: the sanitizer's stand-in warns on standard error, and the
// switches are announced to it below anyway.
int switchContext(ucontext_t* from, const ucontext_t* to) {
#ifdef ZT_ASAN_FIBERS
    using Swap = int (*)(ucontext_t*, const ucontext_t*);
    static const Swap libcSwap = [] {
        void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return libc ? reinterpret_cast<Swap>(dlsym(libc, "swapcontext")) : nullptr;
    }();
    if (libcSwap) return libcSwap(from, to);
#endif
    return swapcontext(from, to);
}
}  // namespace

struct StackContext::Handle {
    ucontext_t context{};
    ucontext_t caller{};
    void* mapping = nullptr;
    std::size_t mappingSize = 0;
    void* stack = nullptr;  // above the guard page
    std::size_t stackSize = 0;
    std::function<void()> body;
    bool finished = false;
    // The sanitizer's view of the caller's stack and the fake stacks of both sides.
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
    void* callerFakeStack = nullptr;
    void* bodyFakeStack = nullptr;

    // Switches from the caller to the body, or back.
    void enterBody() {
#ifdef ZT_ASAN_FIBERS
        __sanitizer_start_switch_fiber(&callerFakeStack, stack, stackSize);
#endif
        switchContext(&caller, &context);
#ifdef ZT_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(callerFakeStack, nullptr, nullptr);
#endif
    }
    void leaveBody() {
#ifdef ZT_ASAN_FIBERS
        // A body that ended leaves no fake stack behind.
        __sanitizer_start_switch_fiber(finished ? nullptr : &bodyFakeStack, callerBottom, callerSize);
#endif
        switchContext(&context, &caller);
#ifdef ZT_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(bodyFakeStack, &callerBottom, &callerSize);
#endif
    }
};

namespace {

void contextEntry(unsigned low, unsigned high) {
    auto* h = reinterpret_cast<StackContext::Handle*>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
#ifdef ZT_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &h->callerBottom, &h->callerSize);
#endif
    h->body();
    h->finished = true;
    h->leaveBody();  // never comes back
}

}  // namespace

StackContext::StackContext() = default;

StackContext::~StackContext() {
    if (handle_ && handle_->mapping) munmap(handle_->mapping, handle_->mappingSize);
}

bool StackContext::start(std::size_t stackBytes, std::function<void()> body) {
    if (started_) return false;
    auto h = std::make_unique<Handle>();
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t size = (stackBytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                         -1, 0);
    if (mapping == MAP_FAILED) return false;
    // The lowest page stays inaccessible: running off the stack faults instead of writing
    // into whatever lies below.
    if (mprotect(mapping, page, PROT_NONE) != 0 || getcontext(&h->context) != 0) {
        munmap(mapping, size + page);
        return false;
    }
    h->mapping = mapping;
    h->mappingSize = size + page;
    h->stack = static_cast<char*>(mapping) + page;
    h->stackSize = size;
    h->body = std::move(body);
    h->context.uc_stack.ss_sp = h->stack;
    h->context.uc_stack.ss_size = size;
    h->context.uc_link = nullptr;
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(h.get());
    makecontext(&h->context, reinterpret_cast<void (*)()>(contextEntry), 2, unsigned(p & 0xFFFFFFFFu),
                unsigned(p >> 32));
    handle_ = std::move(h);
    started_ = true;
    return true;
}

bool StackContext::finished() const { return handle_ && handle_->finished; }

void StackContext::resume() {
    if (!started_ || handle_->finished) return;
    handle_->enterBody();
}

void StackContext::suspend() { handle_->leaveBody(); }

}  // namespace zt
