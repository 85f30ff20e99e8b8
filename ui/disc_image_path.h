// Whether a path names a disc image the import understands.
#pragma once
#include <string_view>

// True when the text ends in ".cue", ".bin", ".iso" or ".img", in any letter case.
bool isDiscImagePath(std::string_view path);
