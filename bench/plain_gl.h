// What the drawing benchmarks share: the virtual display they run on, the
// plain OpenGL side (a hidden window with a context of its own and one
// program from two shader texts, made current; what the benchmark draws with
// it is its own), and the reporter that keeps each side's figure.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "platform/MessageBox.h"
#include "platform/Window.h"

// SDL's offscreen driver, headless; false (said on standard error) when no
// video driver starts.
inline bool StartVirtualDisplay() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  zr::platform::SetHeadless(true);
  if (zr::platform::InitVideo()) return true;
  std::fprintf(stderr, "no video driver\n");
  return false;
}

// Keeps the best (largest) value of one counter for the runner's benchmark
// and for the plain one, told apart by their names, and the least
// processor time a frame ("cpu_ms") where a benchmark gives it.
class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  SideBySideReporter(std::string counter, std::string runner_name, std::string plain_name)
      : counter_(std::move(counter)), runner_name_(std::move(runner_name)), plain_name_(std::move(plain_name)) {}
  double runner = 0, plain = 0;          // the counter
  double runner_cpu = 0, plain_cpu = 0;  // milliseconds a frame

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      const bool is_runner = name.find(runner_name_) != std::string::npos;
      if (!is_runner && name.find(plain_name_) == std::string::npos) continue;
      auto it = r.counters.find(counter_);
      if (it == r.counters.end()) continue;
      double& best = is_runner ? runner : plain;
      best = std::max(best, it->second.value);
      auto cpu = r.counters.find("cpu_ms");
      double& least = is_runner ? runner_cpu : plain_cpu;
      if (cpu != r.counters.end() && (least == 0 || cpu->second.value < least)) least = cpu->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::string counter_, runner_name_, plain_name_;
};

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
