#pragma once
// The icons as GL textures, drawn once per sprite name on first use and
// kept until the window closes. Needs a current GL context.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "gl.h"

namespace render {

class IconTextures {
 public:
  explicit IconTextures(std::string contentDir = {}) : contentDir_(std::move(contentDir)) {}
  ~IconTextures();
  IconTextures(const IconTextures&) = delete;
  IconTextures& operator=(const IconTextures&) = delete;

  void setContentDir(std::string dir) { contentDir_ = std::move(dir); }
  // The texture of a sprite's picture, or 0 when it has none (a warning
  // names the file once; the caller draws the stand-in emblem).
  GLuint texture(const std::string& sprite);
  // Frees every texture; call while the context is still current.
  void release();

 private:
  std::string contentDir_;
  std::unordered_map<std::string, GLuint> textures_;
};

}  // namespace render
