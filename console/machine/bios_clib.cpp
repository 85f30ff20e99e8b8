// The BIOS C library: strings, memory, numbers, the heap, setjmp/longjmp, rand.
// Every loop over guest memory stops at the first access outside the memory map,
// so no guest-chosen length can make the host loop or allocate without bound.
#include <algorithm>
#include <vector>

#include "console/machine/platform.h"

namespace psx {

namespace {

// Guest memory seen byte by byte through the map.
struct GuestBytes {
    // ok() reports that the CPU's busError flag is clear. Every loop tests it, so an access
    // outside the memory map ends the loop.
    r3000::Cpu& cpu;
    bool ok() const { return !cpu.busError; }
    u8 get(u32 a) { return static_cast<u8>(cpu.read8(a)); }
    void put(u32 a, u8 v) { cpu.write8(a, v); }
    // The count stops at the terminator, or at the first byte that raises a bus error.
    u32 length(u32 text) {
        u32 n = 0;
        while (get(text + n) != 0 && ok()) ++n;
        return n;
    }
    // Copies n bytes with memmove semantics, through a buffer no larger than RAM
    // (a longer copy can only run over RAM's mirrors into unmapped space); stops at
    // the first unmapped byte.
    void move(u32 dst, u32 src, u32 n) {
        // A chunk is read in full before any of it is written, which gives memmove results for
        // overlap inside one chunk. Example: dst = src + 1 with n = 3 reads three bytes, then
        // writes them one place on. Longer copies go chunk by chunk from the front.
        const u32 chunk = cpu.ramMask + 1;
        std::vector<u8> buffer;
        for (u32 done = 0; done < n && ok();) {
            const u32 len = std::min(n - done, chunk);
            buffer.clear();
            for (u32 i = 0; i < len && ok(); ++i) buffer.push_back(get(src + done + i));
            for (u32 i = 0; i < buffer.size() && ok(); ++i) put(dst + done + i, buffer[i]);
            done += len;
        }
    }
    void fill(u32 p, u8 value, u32 n) {
        for (u32 i = 0; i < n && ok(); ++i) put(p + i, value);
    }
    // The first differing pair gives x - y reinterpreted as u32. Example: 'a' (97) against 'c'
    // (99) gives -2, which is 0xFFFFFFFE.
    u32 compare(u32 a, u32 b, u32 n) {
        for (u32 i = 0; i < n && ok(); ++i) {
            const u8 x = get(a + i), y = get(b + i);
            if (x != y) return static_cast<u32>(static_cast<i32>(x) - static_cast<i32>(y));
        }
        return 0;
    }
    // The set's terminator is tested before the match, so a zero byte is never in the set.
    bool inSet(u32 set, u8 c) {
        for (u32 i = 0; ok(); ++i) {
            const u8 s = get(set + i);
            if (s == 0) return false;
            if (s == c) return true;
        }
        return false;
    }
};

// Non-digits get 99, which fails the check against every base up to 36. Letters are read without
// regard to case as 10..35.
int digitValue(u8 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

// The request is rounded up to 8 bytes, and the fit check is done in u64 so a huge request cannot
// wrap. The rounded size is stored in an 8-byte header and the address after the header is
// returned. Example: next 0x1000 and request 13 give a header of 16 at 0x1000, a result of 0x1008,
// and a new next of 0x1018. A block that doesn't fit returns 0.
u32 Platform::heapAllocate(u64 request, bool zero) {
    const u64 size = (request + 7) & ~u64{7};
    if (static_cast<u64>(heap.next) + 8 + size > heap.end) return 0;
    const u32 block = heap.next;
    write32(block, static_cast<u32>(size));
    heap.next = static_cast<u32>(block + 8 + size);
    if (zero) GuestBytes{cpu}.fill(block + 8, 0, static_cast<u32>(size));
    return block + 8;
}

std::optional<BiosOutcome> Platform::cLibraryFunction(u32 key) {
    GuestBytes g{cpu};
    u32* r = cpu.gpr;
    const u32 a0 = r[4], a1 = r[5], a2 = r[6];
    // The parser skips spaces and bytes 9..13, takes one sign, then applies the prefix rules.
    // Digits accumulate with u32 wraparound, and the result is the value and the end address.
    // Example: " -0x1F" in base 0 gives 31, negated to 0xFFFFFFE1, with the end just past the 'F'.
    auto parse = [&](u32 text, u32 base, bool allowPrefix) {
        u32 p = text;
        while (true) {
            const u8 c = g.get(p);
            if (!(c == ' ' || (c >= 9 && c <= 13)) || !g.ok()) break;
            ++p;
        }
        bool negative = false;
        if (g.get(p) == '-') {
            negative = true;
            ++p;
        } else if (g.get(p) == '+') {
            ++p;
        }
        if (allowPrefix) {
            if ((base == 0 || base == 16) && g.get(p) == '0' && (g.get(p + 1) == 'x' || g.get(p + 1) == 'X')) {
                p += 2;
                base = 16;
            } else if (base == 0) {
                // In base 0 without "0x", a leading '0' means octal and anything else decimal.
                // Example: "017" gives 15.
                base = g.get(p) == '0' ? 8 : 10;
            }
        }
        u32 value = 0;
        while (g.ok()) {
            const int d = digitValue(g.get(p));
            if (d >= static_cast<int>(base)) break;
            value = value * base + static_cast<u32>(d);
            ++p;
        }
        return std::pair<u32, u32>{negative ? 0u - value : value, p};
    };

    switch (key) {
    case biosKey(0xA0, 0x0C):
    case biosKey(0xA0, 0x0D): {
        // Both keys share one parser with the base in a2. The end address is stored only when a1
        // is non-zero.
        const auto [value, end] = parse(a0, a2, true);
        if (a1 != 0) write32(a1, end);
        return BiosOutcome{value};
    }
    case biosKey(0xA0, 0x0E):
    // Negation wraps, so 0x80000000 comes back unchanged.
    case biosKey(0xA0, 0x0F): return BiosOutcome{static_cast<i32>(a0) < 0 ? 0u - a0 : a0};
    case biosKey(0xA0, 0x10):
    // This parse is always decimal and never takes a base prefix.
    case biosKey(0xA0, 0x11): return BiosOutcome{parse(a0, 10, false).first};
    case biosKey(0xA0, 0x13): {  // setjmp
        // The 12 words are stored at a0 in this order: ra, sp, r30, r16..r23, gp. The key 0x14
        // case reads them back in the same order.
        const u32 saved[12] = {r[31], r[29], r[30], r[16], r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[28]};
        for (u32 i = 0; i < 12; ++i) write32(a0 + 4 * i, saved[i]);
        return BiosOutcome{0};
    }
    case biosKey(0xA0, 0x14): {  // longjmp
        u32 w[12];
        for (u32 i = 0; i < 12; ++i) w[i] = read32(a0 + 4 * i);
        r[31] = w[0];
        r[29] = w[1];
        r[30] = w[2];
        for (u32 i = 0; i < 8; ++i) r[16 + i] = w[3 + i];
        r[28] = w[11];
        // biosCall then jumps to the restored ra, so control resumes after the matching setjmp
        // call. A value of 0 becomes 1 so that site sees a non-zero result.
        return BiosOutcome{a1 == 0 ? 1u : a1};
    }
    case biosKey(0xA0, 0x15):
    case biosKey(0xA0, 0x16): {  // strcat, strncat
        // Bytes are appended at the destination's own terminator. The bounded form copies at most
        // a2 bytes, and a terminator is always written after the copied bytes.
        const u32 end = a0 + g.length(a0);
        u32 n = 0;
        const bool bounded = key == biosKey(0xA0, 0x16);
        while (g.ok() && (!bounded || n < a2)) {
            const u8 c = g.get(a1 + n);
            if (c == 0) break;
            g.put(end + n, c);
            ++n;
        }
        g.put(end + n, 0);
        return BiosOutcome{a0};
    }
    case biosKey(0xA0, 0x17):
    case biosKey(0xA0, 0x18): {  // strcmp, strncmp
        const bool bounded = key == biosKey(0xA0, 0x18);
        // Comparison stops at the first differing pair or at a shared zero byte. The bounded form
        // also stops after a2 bytes and then returns 0.
        for (u32 i = 0; g.ok() && (!bounded || i < a2); ++i) {
            const u8 x = g.get(a0 + i), y = g.get(a1 + i);
            if (x != y) return BiosOutcome{static_cast<u32>(static_cast<i32>(x) - static_cast<i32>(y))};
            if (x == 0) break;
        }
        return BiosOutcome{0};
    }
    case biosKey(0xA0, 0x19): {  // strcpy
        for (u32 i = 0; g.ok(); ++i) {
            const u8 c = g.get(a1 + i);
            g.put(a0 + i, c);
            if (c == 0) break;
        }
        return BiosOutcome{a0};
    }
    case biosKey(0xA0, 0x1A): {  // strncpy
        u32 i = 0;
        // i moves past the copied terminator, so the zero fill starts just after it. Example: a2 =
        // 5 and "ab" copy 'a', 'b', 0, giving i = 3, then zero two more bytes.
        for (; i < a2 && g.ok(); ++i) {
            const u8 c = g.get(a1 + i);
            g.put(a0 + i, c);
            if (c == 0) {
                ++i;
                break;
            }
        }
        g.fill(a0 + i, 0, a2 - i);
        return BiosOutcome{a0};
    }
    case biosKey(0xA0, 0x1B): return BiosOutcome{g.length(a0)};
    case biosKey(0xA0, 0x1C):
    case biosKey(0xA0, 0x1E):
    case biosKey(0xA0, 0x1D):
    case biosKey(0xA0, 0x1F): {  // index, strchr, rindex, strrchr
        // The "last" forms keep scanning and remember the latest match. Because the match test
        // comes before the terminator test, searching for 0 returns the terminator's address.
        const bool last = key == biosKey(0xA0, 0x1D) || key == biosKey(0xA0, 0x1F);
        const u8 wanted = static_cast<u8>(a1);
        u32 found = 0;
        for (u32 i = 0; g.ok(); ++i) {
            const u8 c = g.get(a0 + i);
            if (c == wanted) {
                found = a0 + i;
                if (!last) break;
            }
            if (c == 0) break;
        }
        return BiosOutcome{found};
    }
    case biosKey(0xA0, 0x21):
    case biosKey(0xA0, 0x22): {  // strspn, strcspn
        const bool wantIn = key == biosKey(0xA0, 0x21);
        u32 n = 0;
        while (g.ok()) {
            const u8 c = g.get(a0 + n);
            // The 0x21 form counts while bytes are in the set, and 0x22 counts while they are not.
            // Both stop at the terminator.
            if (c == 0 || g.inSet(a1, c) != wantIn) break;
            ++n;
        }
        return BiosOutcome{n};
    }
    case biosKey(0xA0, 0x24): {  // strstr
        const std::string sub = readGuestString(a1);
        // An empty needle matches at a0 itself.
        if (sub.empty()) return BiosOutcome{a0};
        for (u32 i = 0; g.ok(); ++i) {
            if (g.get(a0 + i) == 0) break;
            bool match = true;
            for (u32 k = 0; k < sub.size() && match; ++k) match = g.get(a0 + i + k) == static_cast<u8>(sub[k]);
            if (match) return BiosOutcome{a0 + i};
        }
        return BiosOutcome{0};
    }
    // Only ASCII letters change case, and every other value passes through untouched.
    case biosKey(0xA0, 0x25): return BiosOutcome{a0 >= 'a' && a0 <= 'z' ? a0 - 32 : a0};
    case biosKey(0xA0, 0x26): return BiosOutcome{a0 >= 'A' && a0 <= 'Z' ? a0 + 32 : a0};
    case biosKey(0xA0, 0x27): g.move(a1, a0, a2); return BiosOutcome{0};  // bcopy(src, dst, n)
    case biosKey(0xA0, 0x28): g.fill(a0, 0, a1); return BiosOutcome{0};
    case biosKey(0xA0, 0x29):
    // Keys 0x29 and 0x2D share compare and return its byte difference.
    case biosKey(0xA0, 0x2D): return BiosOutcome{g.compare(a0, a1, a2)};
    case biosKey(0xA0, 0x2A):
    // Keys 0x2A and 0x2C both copy through move and return the destination.
    case biosKey(0xA0, 0x2C): g.move(a0, a1, a2); return BiosOutcome{a0};
    case biosKey(0xA0, 0x2B): g.fill(a0, static_cast<u8>(a1), a2); return BiosOutcome{a0};
    case biosKey(0xA0, 0x2E): {  // memchr
        for (u32 i = 0; i < a2 && g.ok(); ++i) {
            if (g.get(a0 + i) == static_cast<u8>(a1)) return BiosOutcome{a0 + i};
        }
        return BiosOutcome{0};
    }
    case biosKey(0xA0, 0x2F):
        // A linear congruential step updates the state. The result is bits 16..30, so it always
        // lies in 0..0x7FFF.
        randState = randState * 1103515245u + 12345u;
        return BiosOutcome{(randState >> 16) & 0x7FFF};
    case biosKey(0xA0, 0x30): randState = a0; return BiosOutcome{0};
    case biosKey(0xA0, 0x33): return BiosOutcome{heapAllocate(a0, false)};
    // Nothing is released: heap.next only ever moves forward.
    case biosKey(0xA0, 0x34): return BiosOutcome{0};
    case biosKey(0xA0, 0x37): {  // calloc: the product is checked, not wrapped
        // An a0 * a1 product wider than 32 bits returns 0 without allocating.
        const u64 bytes = static_cast<u64>(a0) * a1;
        return BiosOutcome{bytes > 0xFFFFFFFFu ? 0u : heapAllocate(bytes, true)};
    }
    case biosKey(0xA0, 0x38): {  // realloc
        // A new block is always taken, and the old contents are copied up to the smaller of the
        // new rounded size and the size in the old header at a0 - 8.
        const u32 block = heapAllocate(a1, false);
        if (block != 0 && a0 != 0) {
            const u32 size = static_cast<u32>((static_cast<u64>(a1) + 7) & ~u64{7});
            g.move(block, a0, std::min(size, read32(a0 - 8)));
        }
        return BiosOutcome{block};
    }
    case biosKey(0xA0, 0x39):  // InitHeap
        // next is aligned up to 8 bytes, and end is a0 + a1 computed in u32.
        heap.start = a0;
        heap.next = (a0 + 7) & ~7u;
        heap.end = a0 + a1;
        return BiosOutcome{0};
    default: return std::nullopt;
    }
}

}  // namespace psx
