// A minimal PNG writer (8-bit RGB, stored deflate blocks): enough for the
// spectrograms the sound check leaves to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundcheck
{

// rgb holds width × height pixels, three bytes each, rows from the top.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

} // namespace soundcheck
