// StackContext with a mapped stack and the address sanitizer told of every switch between
// stacks. On x86-64 the switch is our own: it keeps the callee-saved registers and the
// floating-point control words and, unlike ucontext, makes no system call for the signal
// mask (both sides run on one thread, which never changes it). Elsewhere it is ucontext.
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

#if defined(__x86_64__)
#define ZT_OWN_SWITCH 1
// zt_switch_stack(save, to): pushes the callee-saved registers and the MXCSR and x87 control
// words, stores the stack pointer in *save, and pops the same from the stack `to`.
// zt_stack_entry: where a new stack starts; it calls r13(r12) and never returns.
asm(R"(
    .text
    .p2align 4
    .globl zt_switch_stack
    .hidden zt_switch_stack
    .type zt_switch_stack, @function
zt_switch_stack:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size zt_switch_stack, .-zt_switch_stack

    .p2align 4
    .globl zt_stack_entry
    .hidden zt_stack_entry
    .type zt_stack_entry, @function
zt_stack_entry:
    .cfi_startproc
    .cfi_undefined rip
    movq %r12, %rdi
    call *%r13
    ud2
    .cfi_endproc
    .size zt_stack_entry, .-zt_stack_entry
)");
extern "C" void zt_switch_stack(void** save, void* to);
extern "C" void zt_stack_entry();
#endif

namespace zt {

#ifndef ZT_OWN_SWITCH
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
#endif

struct StackContext::Handle {
#ifdef ZT_OWN_SWITCH
    void* bodySp = nullptr;  // the saved stack pointer of the side not running
    void* callerSp = nullptr;
    void switchToBody() { zt_switch_stack(&callerSp, bodySp); }
    void switchToCaller() { zt_switch_stack(&bodySp, callerSp); }
#else
    ucontext_t context{};
    ucontext_t caller{};
    void switchToBody() { switchContext(&caller, &context); }
    void switchToCaller() { switchContext(&context, &caller); }
#endif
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
        switchToBody();
#ifdef ZT_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(callerFakeStack, nullptr, nullptr);
#endif
    }
    void leaveBody() {
#ifdef ZT_ASAN_FIBERS
        // A body that ended leaves no fake stack behind.
        __sanitizer_start_switch_fiber(finished ? nullptr : &bodyFakeStack, callerBottom, callerSize);
#endif
        switchToCaller();
#ifdef ZT_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(bodyFakeStack, &callerBottom, &callerSize);
#endif
    }
};

namespace {

void runBody(StackContext::Handle* h) {
#ifdef ZT_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &h->callerBottom, &h->callerSize);
#endif
    h->body();
    h->finished = true;
    h->leaveBody();  // never comes back
}

#ifndef ZT_OWN_SWITCH
void contextEntry(unsigned low, unsigned high) {
    runBody(reinterpret_cast<StackContext::Handle*>((std::uintptr_t(high) << 32) | std::uintptr_t(low)));
}
#endif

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
    if (mprotect(mapping, page, PROT_NONE) != 0) {
        munmap(mapping, size + page);
        return false;
    }
    h->mapping = mapping;
    h->mappingSize = size + page;
    h->stack = static_cast<char*>(mapping) + page;
    h->stackSize = size;
    h->body = std::move(body);
#ifdef ZT_OWN_SWITCH
    // What zt_switch_stack pops at the first resume: the control words of now, r15 r14,
    // r13 = runBody, r12 = the handle, rbx, rbp = 0, and the return into zt_stack_entry,
    // which then finds the stack 16-byte aligned.
    auto* frame = reinterpret_cast<std::uint64_t*>(static_cast<char*>(h->stack) + size - 64) - 8;
    std::uint32_t mxcsr = 0;
    std::uint16_t fpuControl = 0;
    asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(mxcsr), "=m"(fpuControl));
    frame[0] = mxcsr | std::uint64_t(fpuControl) << 32;
    frame[1] = frame[2] = 0;
    frame[3] = reinterpret_cast<std::uint64_t>(&runBody);
    frame[4] = reinterpret_cast<std::uint64_t>(h.get());
    frame[5] = frame[6] = 0;
    frame[7] = reinterpret_cast<std::uint64_t>(&zt_stack_entry);
    h->bodySp = frame;
#else
    if (getcontext(&h->context) != 0) {
        munmap(mapping, size + page);
        return false;
    }
    h->context.uc_stack.ss_sp = h->stack;
    h->context.uc_stack.ss_size = size;
    h->context.uc_link = nullptr;
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(h.get());
    makecontext(&h->context, reinterpret_cast<void (*)()>(contextEntry), 2, unsigned(p & 0xFFFFFFFFu),
                unsigned(p >> 32));
#endif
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
