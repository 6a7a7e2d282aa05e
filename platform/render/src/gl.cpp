/*
 * Builds GL programs from source text. buildProgram() compiles both stages, links them and passes
 * any driver message back through error, freeing what it made on each failing path. A current GL
 * context is needed.
 */
#include "gl.h"

#include <vector>

#include <fmt/format.h>

namespace render {
namespace {
GLuint compile(GLenum stage, const char* src, const char* name, std::string& error) {
  GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed byte, so that data() is a valid empty string even when the driver
    // reports no log.
    std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1));
    glGetShaderInfoLog(s, len, nullptr, log.data());
    error = fmt::format("{} {} shader: {}", name, stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

GLuint buildProgram(const char* name, const char* vertexSrc, const char* fragmentSrc, std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertexSrc, name, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSrc, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // GL keeps attached shaders alive until the program goes, so from here only the program has to
  // be freed.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1));
    glGetProgramInfoLog(p, len, nullptr, log.data());
    error = fmt::format("{} program link: {}", name, log.data());
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace render
