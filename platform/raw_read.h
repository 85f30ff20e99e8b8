// Reads without the heap, for the platform layer's own use (the zarer path among others).
#pragma once
#include <cstddef>

namespace zt {

// Reads until `count` bytes arrived, the end of the file or an error; returns the count.
std::size_t readFully(int descriptor, char* buffer, std::size_t count);
// Reads up to size - 1 bytes of a small file, NUL-terminated; returns the count (0 on failure).
std::size_t readSmallFile(const char* path, char* buffer, std::size_t size);

}  // namespace zt
