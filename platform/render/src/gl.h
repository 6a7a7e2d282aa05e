#pragma once
// OpenGL 3.3 core through SDL's header; prototypes are resolved by libGL.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <SDL_opengl.h>

#include <string>

namespace render {

// Compiles and links a program from vertex and fragment sources. On failure
// returns 0 and puts the driver's message, naming the stage, into error.
GLuint buildProgram(const char* name, const char* vertexSrc, const char* fragmentSrc, std::string& error);

// Uniform location by name (-1 when the driver optimised it away).
inline GLint uniform(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

}  // namespace render
