// The TrueType font carried inside the program (DejaVu Sans Bold, see THIRD_PARTY_NOTICES.md).
#pragma once
#include <cstddef>

extern const unsigned char kUiFontData[];
extern const std::size_t kUiFontSize;
