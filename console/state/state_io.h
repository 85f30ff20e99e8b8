// The two directions of the save-state payload behind one interface, so that every
// device lists its fields once (in a transferState template) for both saving and loading.
//   StateWriter appends little-endian fields to a byte vector.
//   StateReader reads them back; a short or invalid payload clears `ok` and zeroes the
//   fields read from then on.
#pragma once
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "console/types.h"

namespace psx {

class Platform;

constexpr u64 kStateVectorLimit = 0x4000000;
// Highest clock value a restored state may hold, in cycles: more than a century of
// machine time, and far enough from 2^64 that no sum of clocks and delays wraps.
constexpr u64 kStateClockLimit = u64{1} << 56;

class StateWriter {
public:
    static constexpr bool kReading = false;
    std::vector<u8> out;

    template <typename T>
    void value(T& v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        const size_t at = out.size();
        out.resize(at + sizeof(T));
        std::memcpy(out.data() + at, &v, sizeof(T));
    }
    template <typename T, size_t N>
    void array(T (&values)[N]) {
        for (T& v : values) value(v);
    }
    void flag(bool& v) {
        u8 b = v ? 1 : 0;
        value(b);
    }
    void padding(size_t n) { out.insert(out.end(), n, 0); }
    // A record stored with its exact byte layout.
    void raw(void* record, size_t n) {
        const u8* p = static_cast<const u8*>(record);
        out.insert(out.end(), p, p + n);
    }
    // A block whose size is fixed by the machine (RAM, VRAM, sound RAM).
    template <typename T>
    void sizedBlock(std::vector<T>& block) {
        static_assert(std::is_arithmetic_v<T>);
        u64 count = block.size();
        value(count);
        const u8* bytes = reinterpret_cast<const u8*>(block.data());
        out.insert(out.end(), bytes, bytes + block.size() * sizeof(T));
    }
    // A vector of plain values, read back up to `limit` elements.
    template <typename T>
    void vector(std::vector<T>& v, u64 limit) {
        (void)limit;
        u64 count = v.size();
        value(count);
        for (T& e : v) value(e);
    }
    void text(std::string& s, u64 limit) {
        (void)limit;
        u64 count = s.size();
        value(count);
        out.insert(out.end(), s.begin(), s.end());
    }
    // A vector of records, each transferred by `each(io, record)`.
    template <typename T, typename Each>
    void records(std::vector<T>& v, u64 limit, Each each) {
        (void)limit;
        u64 count = v.size();
        value(count);
        for (T& e : v) each(*this, e);
    }

    // A restored value that must hold for the machine to be safe to run.
    void require(bool condition) { (void)condition; }

    void writeMachine(Platform& machine);
};

class StateReader {
public:
    static constexpr bool kReading = true;
    const u8* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;
    // Off only to put back the machine's own state after a refused restore.
    bool checked = true;

    StateReader(const u8* bytes, size_t length) : data(bytes), size(length) {}

    template <typename T>
    void value(T& v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if (ok && size - pos >= sizeof(T)) {
            std::memcpy(&v, data + pos, sizeof(T));
            pos += sizeof(T);
        } else {
            ok = false;
            v = T{};
        }
    }
    template <typename T, size_t N>
    void array(T (&values)[N]) {
        for (T& v : values) value(v);
    }
    void flag(bool& v) {
        u8 b = 0;
        value(b);
        v = b != 0;
    }
    void padding(size_t n) {
        if (ok && size - pos >= n) {
            pos += n;
        } else {
            ok = false;
        }
    }
    void raw(void* record, size_t n) {
        if (ok && size - pos >= n) {
            std::memcpy(record, data + pos, n);
            pos += n;
        } else {
            ok = false;
            std::memset(record, 0, n);
        }
    }
    template <typename T>
    void sizedBlock(std::vector<T>& block) {
        u64 count = 0;
        value(count);
        if (!ok || count != block.size()) {
            ok = false;
            return;
        }
        if (size - pos < count * sizeof(T)) {
            ok = false;
            std::fill(block.begin(), block.end(), T{});
            return;
        }
        std::memcpy(block.data(), data + pos, count * sizeof(T));
        pos += count * sizeof(T);
    }
    template <typename T>
    void vector(std::vector<T>& v, u64 limit) {
        u64 count = 0;
        if (!beginVector(count, limit)) return;
        if (size - pos < count * sizeof(T)) {  // checked before anything is allocated
            ok = false;
            return;
        }
        v.resize(count);
        if (count) std::memcpy(v.data(), data + pos, count * sizeof(T));
        pos += count * sizeof(T);
    }
    void text(std::string& s, u64 limit) {
        u64 count = 0;
        if (!beginVector(count, limit)) return;
        if (size - pos < count) {
            ok = false;
            return;
        }
        s.assign(reinterpret_cast<const char*>(data + pos), count);
        pos += count;
    }
    template <typename T, typename Each>
    void records(std::vector<T>& v, u64 limit, Each each) {
        u64 count = 0;
        if (!beginVector(count, limit)) return;
        // Each record takes at least one byte: a count beyond the bytes left is damage,
        // found before anything is allocated.
        if (count > size - pos) {
            ok = false;
            return;
        }
        v.assign(count, T{});
        for (T& e : v) each(*this, e);
    }

    void require(bool condition) {
        if (!condition && checked) ok = false;
    }

    bool readMachine(Platform& machine);

private:
    bool beginVector(u64& count, u64 limit) {
        if (!ok) return false;
        value(count);
        if (!ok || count > limit) {
            ok = false;
            return false;
        }
        return true;
    }
};

}  // namespace psx
