// Left-handed matrix builders for row vectors (p * M), the conventions of the
// fixed-function renderer the games were written for.
#pragma once

#include <cmath>

#include "platform/RenderDevice.h"

namespace zr::gfx {

using platform::Matrix;

// Returns a·b. With row vectors, p·(a·b) applies a first, then b.
inline Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// The offsets go in the fourth row, because a row point [x y z 1] times M adds them.
inline Matrix MatrixTranslation(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

inline Matrix MatrixScaling(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

// A positive angle turns the x axis toward y: at π/2, (1,0,0) maps to (0,1,0).
inline Matrix MatrixRotationZ(float a) {
  Matrix m = Matrix::Identity();
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

inline Matrix MatrixRotationX(float a) {
  Matrix m = Matrix::Identity();
  const float c = std::cos(a), s = std::sin(a);
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

inline Matrix MatrixRotationY(float a) {
  Matrix m = Matrix::Identity();
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

// About the axis (x, y, z), normalised first (a zero axis stays zero).
inline Matrix MatrixRotationAxis(float x, float y, float z, float a) {
  const float l = std::sqrt(x * x + y * y + z * z);
  if (l > 0) {
    x /= l;
    y /= l;
    z /= l;
  }
  // Rodrigues' form with t = 1 − cos a. A zero axis leaves only the cosine on the diagonal.
  const float c = std::cos(a), s = std::sin(a), t = 1 - c;
  Matrix m = Matrix::Identity();
  m.m[0][0] = t * x * x + c;
  m.m[0][1] = t * x * y + s * z;
  m.m[0][2] = t * x * z - s * y;
  m.m[1][0] = t * x * y - s * z;
  m.m[1][1] = t * y * y + c;
  m.m[1][2] = t * y * z + s * x;
  m.m[2][0] = t * x * z + s * y;
  m.m[2][1] = t * y * z - s * x;
  m.m[2][2] = t * z * z + c;
  return m;
}

// The view z axis points from the eye to the target, x = up × z and y = z × x. The fourth row
// moves the eye to the origin. When up is parallel to the view direction, x stays zero.
inline Matrix MatrixLookAtLH(const float eye[3], const float at[3], const float up[3]) {
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  auto norm = [](float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) {
      v[0] /= l;
      v[1] /= l;
      v[2] /= l;
    }
  };
  norm(z);
  float x[3] = {up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]};
  norm(x);
  const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  Matrix m{};
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = x[i];
    m.m[i][1] = y[i];
    m.m[i][2] = z[i];
    m.m[i][3] = 0;
  }
  m.m[3][0] = -dot(x, eye);
  m.m[3][1] = -dot(y, eye);
  m.m[3][2] = -dot(z, eye);
  m.m[3][3] = 1;
  return m;
}

inline Matrix MatrixOrthoLH(float w, float h, float zn, float zf) {
  Matrix m{};
  m.m[0][0] = 2 / w;
  m.m[1][1] = 2 / h;
  m.m[2][2] = 1 / (zf - zn);
  // Maps z from zn..zf to 0..1: (z − zn)/(zf − zn), centred on the origin in x and y.
  m.m[3][2] = zn / (zn - zf);
  m.m[3][3] = 1;
  return m;
}

inline Matrix MatrixPerspectiveLH(float w, float h, float zn, float zf) {
  Matrix m{};
  m.m[0][0] = 2 * zn / w;
  m.m[1][1] = 2 * zn / h;
  m.m[2][2] = zf / (zf - zn);
  // Copies view z into w. After the divide, depth is zf(z − zn)/((zf − zn)z), which is 0 at zn and
  // 1 at zf.
  m.m[2][3] = 1;
  m.m[3][2] = zn * zf / (zn - zf);
  return m;
}

inline Matrix MatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
  // ys is the cotangent of half the vertical field of view, so fovy = π/2 gives ys = 1 and aspect
  // scales x only.
  const float ys = 1 / std::tan(fovy / 2);
  Matrix m{};
  m.m[0][0] = ys / aspect;
  m.m[1][1] = ys;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

}  // namespace zr::gfx
