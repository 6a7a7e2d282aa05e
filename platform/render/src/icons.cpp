/*
 * Finds the SVG drawing for a sprite name and renders it to a square of RGBA pixels with librsvg
 * and Cairo. Failures come back as false with a message in error.
 */
#include "render/icons.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <filesystem>

namespace render {

// Keeps the part after the last slash and drops a final "_hd": "items/sword_hd" gives
// icons/sword.svg under contentDir. A name that is just "_hd" stays whole, as nothing would be
// left of it.
std::string iconFile(const std::string& contentDir, std::string_view sprite) {
  std::string_view name = sprite;
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() > 3 && name.substr(name.size() - 3) == "_hd") name.remove_suffix(3);
  return (std::filesystem::path(contentDir) / "icons" / (std::string(name) + ".svg")).string();
}

bool rasteriseIcon(const std::string& file, int size, IconPixels& out, std::string& error) {
  // Clears old content first, so out is empty after any failure.
  out = {};
  if (size <= 0) {
    error = "icon size must be above 0";
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "no icon drawing at " + file;
    return false;
  }
  GError* gerr = nullptr;
  RsvgHandle* svg = rsvg_handle_new_from_file(file.c_str(), &gerr);
  if (!svg) {
    error = "icon " + file + " is not a readable drawing: " + (gerr ? gerr->message : "unknown error");
    if (gerr) g_error_free(gerr);
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(size), static_cast<double>(size)};
  const bool drawn = rsvg_handle_render_document(svg, cr, &viewport, &gerr);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so it must be flushed before its memory is read.
  cairo_surface_flush(surface);
  if (drawn) {
    // Cairo keeps premultiplied BGRA (native-endian ARGB words); GL and
    // ImGui want straight RGBA bytes.
    out.size = size;
    out.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so the step between them comes from Cairo and not from the width.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const auto px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        const std::uint32_t a = px >> 24;
        // Divides the alpha back out: colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0
        // gives 0 and avoids a division by zero; the minimum keeps the result within a byte.
        auto un = [a](std::uint32_t c) {
          return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, c * 255 / a) : 0);
        };
        std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        o[0] = un((px >> 16) & 0xff);
        o[1] = un((px >> 8) & 0xff);
        o[2] = un(px & 0xff);
        o[3] = static_cast<std::uint8_t>(a);
      }
  } else {
    error = "icon " + file + " could not be drawn: " + (gerr ? gerr->message : "unknown error");
    if (gerr) g_error_free(gerr);
  }
  cairo_surface_destroy(surface);
  g_object_unref(svg);
  return drawn;
}

}  // namespace render
