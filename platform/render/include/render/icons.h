#pragma once
// Pictures of named sprites, drawn from the vector files under the content
// folder's icons/ and rasterised with librsvg. The same picture stands for
// an item in the backpack, popups, costs, menus and flights.
//
// "icons/Wood" and its large form "icons/Wood_hd" both draw icons/Wood.svg;
// a bare name ("pickaxe", "ui/pause") draws icons/<last part>.svg. No GL here:
// tests rasterise without a window.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// The file that holds a sprite's picture (it may not exist).
std::string iconFile(const std::string& contentDir, std::string_view sprite);

struct IconPixels {
  int size = 0;                    // square, size × size
  std::vector<std::uint8_t> rgba;  // straight (not premultiplied) alpha, top row first
};

// Draws the file at size × size pixels, keeping its aspect; false with a
// message naming the file when it is missing or not a readable drawing.
bool rasteriseIcon(const std::string& file, int size, IconPixels& out, std::string& error);

}  // namespace render
