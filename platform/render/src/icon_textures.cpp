/*
 * Loads icon textures on demand: the first request for a sprite rasterises its drawing and uploads
 * it, and later ones come from the map.
 */
#include "icon_textures.h"

#include "engine/log.h"
#include "render/icons.h"

namespace render {
namespace {
// Large enough for a backpack row on a 1080-wide phone without blur.
constexpr int kIconPixels = 128;
}  // namespace

IconTextures::~IconTextures() { release(); }

GLuint IconTextures::texture(const std::string& sprite) {
  if (auto it = textures_.find(sprite); it != textures_.end()) return it->second;
  GLuint tex = 0;
  IconPixels px;
  std::string error;
  if (rasteriseIcon(iconFile(contentDir_, sprite), kIconPixels, px, error)) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Tells GL that the rows are tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, px.size, px.size, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.rgba.data());
    // The minifying filter reads mipmaps, so without them the texture would be incomplete.
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    eng::log::warn("Sprite \"{}\": {}; drawing a plain emblem instead", sprite, error);
  }
  // Failures are stored as 0 too, so a missing drawing costs one attempt and one warning, not one
  // per frame. release() forgets them, after which the file is tried again.
  textures_.emplace(sprite, tex);
  return tex;
}

void IconTextures::release() {
  for (auto& [name, tex] : textures_)
    if (tex) glDeleteTextures(1, &tex);
  textures_.clear();
}

}  // namespace render
