// The plain OpenGL side of the drawing benchmarks: a hidden window with a
// context of its own and one program from two shader texts, made current;
// what the benchmark draws with it is its own.
#pragma once

#include <SDL.h>

#include <epoxy/gl.h>

struct PlainGL {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0;

  // False when no context can be made.
  bool Open(const char* title, int w, int h, const char* vertex_shader, const char* fragment_shader) {
    window = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context = SDL_GL_CreateContext(window);
    if (!context) return false;
    SDL_GL_MakeCurrent(window, context);
    program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vertex_shader));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragment_shader));
    glLinkProgram(program);
    glUseProgram(program);
    return true;
  }
  ~PlainGL() {
    if (program) glDeleteProgram(program);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
  }

 private:
  static GLuint Compile(GLenum type, const char* src) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  }
};
