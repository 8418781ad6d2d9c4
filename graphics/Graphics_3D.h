// 3D drawing: the mode, the camera, the world transformation and its stack,
// lights, primitives built vertex by vertex and the six ready-made shapes.
//
// Matrices are row-vector ones (p * World * View * Projection) built by the
// left-handed builders of Graphics_Matrix.h; the world, view and projection
// matrices are the device's. Script angles are degrees; the rotations turn by
// minus the angle. Every operation does nothing while the device is absent,
// apart from the mode flags and the stack, which are this module's own.
#pragma once

#include <cstdint>

#include "platform/RenderDevice.h"

namespace zr {

class CGraphicsRecorder;

// --- the mode --------------------------------------------------------------------
// d3d_start: 3D mode, perspective and hidden-surface removal on (nothing when
// the mode is on already).
void GR_3D_Start();
// d3d_end: all three off, and the 2D depth back to 0.
void GR_3D_End();
void GR_3D_Set_Perspective(bool on);
// Depth writes; only in 3D mode.
void GR_3D_Set_ZWrite(bool on);

// --- primitives ----------------------------------------------------------------------
// The most vertices one primitive holds; later ones are ignored.
constexpr int kMaxPrimitiveVertices = 32001;

// The colour of a vertex: the drawing colour with bit 0 clear, or a colour
// given with the vertex (0x00BBGGRR and an alpha) with bit 0 set, which is
// how a model tells the two apart.
uint32_t GR_3D_Draw_Colour();
uint32_t GR_3D_Own_Colour(int64_t col, double alpha);

void GR_3D_Primitive_Begin(int kind, int tex);
void GR_3D_Vertex(double x, double y, double z, double nx, double ny, double nz, double u, double v, uint32_t colour);
// Draws the primitive built since the begin, or hands it to the mesh being
// recorded.
void GR_3D_Primitive_End();
int GR_3D_Primitive_Count();

// The mesh that receives finished primitives instead of the device (null:
// none).
void GR_3D_Set_Recording(CGraphicsRecorder* mesh);

// --- shapes (texture repeat on while they draw; steps held to 3..128) -----------------
void GR_3D_Draw_Block(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr);
void GR_3D_Draw_Cylinder(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr,
                         double vr, bool closed, int steps);
void GR_3D_Draw_Cone(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr,
                     bool closed, int steps);
void GR_3D_Draw_Ellipsoid(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr,
                          double vr, int steps);
void GR_3D_Draw_Wall(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr);
void GR_3D_Draw_Floor(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr);

// --- the camera --------------------------------------------------------------------------
void GR_3D_Set_Projection(const double from[3], const double to[3], const double up[3]);
// The view as above; then a perspective projection unless znear = zfar.
void GR_3D_Set_Projection_Ext(const double from[3], const double to[3], const double up[3], double angle,
                              double aspect, double znear, double zfar);
void GR_3D_Set_Projection_Ortho(double x, double y, double w, double h, double angle);
void GR_3D_Set_Projection_Perspective(double x, double y, double w, double h, double angle);

// --- the world transformation ---------------------------------------------------------------
platform::Matrix GR_3D_World();
// world := m
void GR_3D_Transform_Set(const platform::Matrix& m);
// world := world * m: m applies after what the world does already.
void GR_3D_Transform_Add(const platform::Matrix& m);
// The matrices of the transform functions (angles in degrees, turned by minus
// the angle).
platform::Matrix GR_3D_Rotation_X(double angle);
platform::Matrix GR_3D_Rotation_Y(double angle);
platform::Matrix GR_3D_Rotation_Z(double angle);
platform::Matrix GR_3D_Rotation_Axis(double x, double y, double z, double angle);

// The stack of saved world matrices.
constexpr int kTransformStackSize = 1001;
void GR_3D_Stack_Clear();
bool GR_3D_Stack_Empty();
bool GR_3D_Stack_Push();     // false when full
bool GR_3D_Stack_Pop();      // false when empty
bool GR_3D_Stack_Top();      // world := the top, which stays; false when empty
bool GR_3D_Stack_Discard();  // false when empty
int GR_3D_Stack_Size();

// --- lights (colours 0x00BBGGRR) ------------------------------------------------------------
void GR_3D_Light_Define_Ambient(int64_t col);
void GR_3D_Light_Define_Direction(int ind, double dx, double dy, double dz, int64_t col);
void GR_3D_Light_Define_Point(int ind, double x, double y, double z, double range, int64_t col);
void GR_3D_Light_Enable(int ind, bool on);

// The module back to its start: mode off, empty stack and primitive, no
// recording (tests, a new game).
void GR_3D_Reset_State();

}  // namespace zr
