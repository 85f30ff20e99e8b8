// PNG files of RGBA pictures, written in one step through a temporary file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// `pixels` holds width x height pixels, bytes red, green, blue, alpha, rows from the top.
bool writePngFile(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height,
                  std::string& error);

// The PNG file's bytes in memory.
bool encodePng(const std::vector<std::uint32_t>& pixels, int width, int height, std::vector<unsigned char>& png,
               std::string& error);
