// The d3d_ builtin functions: mode and render states, primitives, shapes,
// the camera, the world transformation and its stack, lights and models.
#include "Function_3D.h"

#include "Function_Graphics.h"
#include "Graphics_3D.h"
#include "Graphics_3D_Model.h"
#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "code/Routine.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"

namespace zr {

namespace {

// The family name handed to every Guarded wrapper in the routine table.
constexpr char k3DFamily[] = "a 3D function";

// --- mode and render states ----------------------------------------------------------------

ZR_ROUTINE(FD3dStart) {
  GR_3D_Start();
  // Start and end report 1 to the script; the setters below leave the result untouched.
  ReturnReal(r, 1);
}
ZR_ROUTINE(FD3dEnd) {
  GR_3D_End();
  ReturnReal(r, 1);
}
// Each setter converts only the arguments it needs and forwards them unchanged.
ZR_ROUTINE(FD3dSetPerspective) { GR_3D_Set_Perspective(ArgBool(a[0])); }
ZR_ROUTINE(FD3dSetHidden) { GR_D3D_Set_Hidden(ArgBool(a[0])); }
ZR_ROUTINE(FD3dSetDepth) { GR_Set_2D_Depth(ArgReal(a[0])); }
ZR_ROUTINE(FD3dSetZwriteenable) { GR_3D_Set_ZWrite(ArgBool(a[0])); }
ZR_ROUTINE(FD3dSetLighting) { GR_D3D_Set_Lighting(ArgBool(a[0])); }
ZR_ROUTINE(FD3dSetShading) { GR_D3D_Set_Shading(ArgBool(a[0])); }
ZR_ROUTINE(FD3dSetFog) {
  // Only the low 32 bits of the colour reach the fog call, taken through unsigned types and then
  // viewed as a signed 32-bit value.
  GR_D3D_Set_Fog(ArgBool(a[0]), int32_t(uint32_t(uint64_t(ArgColor(a[1])))), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FD3dSetCulling) { GR_D3D_Set_Culling(ArgBool(a[0])); }

// --- primitives ---------------------------------------------------------------------------------

ZR_ROUTINE(FD3dPrimitiveBegin) { GR_3D_Primitive_Begin(ArgInt(a[0]), -1); }
// The second argument selects the texture; the untextured begin passes -1 in its place.
ZR_ROUTINE(FD3dPrimitiveBeginTexture) { GR_3D_Primitive_Begin(ArgInt(a[0]), ArgInt(a[1])); }
ZR_ROUTINE(FD3dPrimitiveEnd) { GR_3D_Primitive_End(); }

// A shorthand for argument i read as a real, which keeps the long vertex and shape calls readable.
double R(const RValue* a, int i) { return ArgReal(a[i]); }
// An own colour uses two consecutive arguments, the colour at i and the alpha at i + 1, so every
// Color variant consumes one more argument than its colour suggests.
uint32_t Own(const RValue* a, int i) { return GR_3D_Own_Colour(ArgColor(a[i]), ArgReal(a[i + 1])); }

// The nine values reach the vertex call as position, normal, texture pair and colour, the order
// the routine names follow; parts a variant lacks are passed as zero, and the current drawing
// colour fills in when no colour is given.
ZR_ROUTINE(FD3dVertex) { GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), 0, 0, 0, 0, 0, GR_3D_Draw_Colour()); }
ZR_ROUTINE(FD3dVertexColor) { GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), 0, 0, 0, 0, 0, Own(a, 3)); }
ZR_ROUTINE(FD3dVertexTexture) {
  GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), 0, 0, 0, R(a, 3), R(a, 4), GR_3D_Draw_Colour());
}
// The texture pair is at 3 and 4, then the colour at 5 with its alpha at 6.
ZR_ROUTINE(FD3dVertexTextureColor) { GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), 0, 0, 0, R(a, 3), R(a, 4), Own(a, 5)); }
ZR_ROUTINE(FD3dVertexNormal) {
  GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), 0, 0, GR_3D_Draw_Colour());
}
ZR_ROUTINE(FD3dVertexNormalColor) {
  GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), 0, 0, Own(a, 6));
}
ZR_ROUTINE(FD3dVertexNormalTexture) {
  GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), GR_3D_Draw_Colour());
}
ZR_ROUTINE(FD3dVertexNormalTextureColor) {
  // The fullest vertex reads ten arguments: normal 3..5, texture 6..7, colour 8 and alpha 9.
  GR_3D_Vertex(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), Own(a, 8));
}

// --- shapes ---------------------------------------------------------------------------------------

ZR_ROUTINE(FD3dDrawBlock) {
  // Six coordinates come first, then one integer at 6 among the reals.
  GR_3D_Draw_Block(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), ArgInt(a[6]), R(a, 7), R(a, 8));
}
ZR_ROUTINE(FD3dDrawCylinder) {
  // The cylinder takes the block's nine arguments plus a boolean at 9 and an integer at 10.
  GR_3D_Draw_Cylinder(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), ArgInt(a[6]), R(a, 7), R(a, 8),
                      ArgBool(a[9]), ArgInt(a[10]));
}
ZR_ROUTINE(FD3dDrawCone) {
  GR_3D_Draw_Cone(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), ArgInt(a[6]), R(a, 7), R(a, 8),
                  ArgBool(a[9]), ArgInt(a[10]));
}
ZR_ROUTINE(FD3dDrawEllipsoid) {
  // The ellipsoid adds only an integer at 9, with no boolean.
  GR_3D_Draw_Ellipsoid(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), ArgInt(a[6]), R(a, 7), R(a, 8),
                       ArgInt(a[9]));
}
ZR_ROUTINE(FD3dDrawWall) {
  GR_3D_Draw_Wall(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), ArgInt(a[6]), R(a, 7), R(a, 8));
}
ZR_ROUTINE(FD3dDrawFloor) {
  GR_3D_Draw_Floor(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), ArgInt(a[6]), R(a, 7), R(a, 8));
}

// --- the camera ------------------------------------------------------------------------------------

ZR_ROUTINE(FD3dSetProjection) {
  // The nine arguments form three points in order: from, to and up.
  const double from[3] = {R(a, 0), R(a, 1), R(a, 2)}, to[3] = {R(a, 3), R(a, 4), R(a, 5)},
               up[3] = {R(a, 6), R(a, 7), R(a, 8)};
  GR_3D_Set_Projection(from, to, up);
}
ZR_ROUTINE(FD3dSetProjectionExt) {
  const double from[3] = {R(a, 0), R(a, 1), R(a, 2)}, to[3] = {R(a, 3), R(a, 4), R(a, 5)},
               up[3] = {R(a, 6), R(a, 7), R(a, 8)};
  // The extended form passes four further reals, 9..12, after the three points.
  GR_3D_Set_Projection_Ext(from, to, up, R(a, 9), R(a, 10), R(a, 11), R(a, 12));
}
ZR_ROUTINE(FD3dSetProjectionOrtho) { GR_3D_Set_Projection_Ortho(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4)); }
ZR_ROUTINE(FD3dSetProjectionPerspective) {
  GR_3D_Set_Projection_Perspective(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4));
}

// --- the world transformation --------------------------------------------------------------------------

using platform::Matrix;

// The offsets sit in the fourth row, the layout for row vectors multiplied on the left; every
// value is narrowed to float.
Matrix Translation(const RValue* a) { return Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                                     {float(R(a, 0)), float(R(a, 1)), float(R(a, 2)), 1}}}; }
Matrix Scaling(const RValue* a) {
  // A diagonal of the three arguments: (2, 1, 1) doubles x only.
  return Matrix{{{float(R(a, 0)), 0, 0, 0}, {0, float(R(a, 1)), 0, 0}, {0, 0, float(R(a, 2)), 0}, {0, 0, 0, 1}}};
}
// Every builder reads from a[0] on, because the transform wrappers pass the whole argument array.
Matrix RotationX(const RValue* a) { return GR_3D_Rotation_X(R(a, 0)); }
Matrix RotationY(const RValue* a) { return GR_3D_Rotation_Y(R(a, 0)); }
Matrix RotationZ(const RValue* a) { return GR_3D_Rotation_Z(R(a, 0)); }
Matrix RotationAxis(const RValue* a) { return GR_3D_Rotation_Axis(R(a, 0), R(a, 1), R(a, 2), R(a, 3)); }

// world := M, or world := world * M.
template <Matrix (*M)(const RValue*)>
void TransformSet(CInstance*, CInstance*, int, RValue&, RValue* a) {
  // Each table entry gets its own instantiation with the routine signature the table needs; the
  // first three parameters and the result are ignored.
  GR_3D_Transform_Set(M(a));
}
template <Matrix (*M)(const RValue*)>
void TransformAdd(CInstance*, CInstance*, int, RValue&, RValue* a) {
  GR_3D_Transform_Add(M(a));
}

// Setting the identity replaces the world transformation outright, undoing any earlier set or add.
ZR_ROUTINE(FD3dTransformSetIdentity) { GR_3D_Transform_Set(Matrix::Identity()); }
ZR_ROUTINE(FD3dTransformStackClear) { GR_3D_Stack_Clear(); }
// The stack routines pass their call's result to the script as a boolean.
ZR_ROUTINE(FD3dTransformStackEmpty) { ReturnBool(r, GR_3D_Stack_Empty()); }
ZR_ROUTINE(FD3dTransformStackPush) { ReturnBool(r, GR_3D_Stack_Push()); }
ZR_ROUTINE(FD3dTransformStackPop) { ReturnBool(r, GR_3D_Stack_Pop()); }
ZR_ROUTINE(FD3dTransformStackTop) { ReturnBool(r, GR_3D_Stack_Top()); }
ZR_ROUTINE(FD3dTransformStackDiscard) { ReturnBool(r, GR_3D_Stack_Discard()); }

// --- lights --------------------------------------------------------------------------------------------------

ZR_ROUTINE(FD3dLightDefineAmbient) {
  // The ambient colour changes only when the argument is a real; any other type is ignored, and
  // this colour skips ArgColor.
  if (a[0].IsReal()) GR_3D_Light_Define_Ambient(TruncToInt64(a[0].val));
}
ZR_ROUTINE(FD3dLightDefineDirection) {
  // The light index comes first, then three reals, then the colour at 4.
  GR_3D_Light_Define_Direction(ArgInt(a[0]), R(a, 1), R(a, 2), R(a, 3), ArgColor(a[4]));
}
ZR_ROUTINE(FD3dLightDefinePoint) {
  // The point light reads four reals after the index, then the colour at 5.
  GR_3D_Light_Define_Point(ArgInt(a[0]), R(a, 1), R(a, 2), R(a, 3), R(a, 4), ArgColor(a[5]));
}
ZR_ROUTINE(FD3dLightEnable) { GR_3D_Light_Enable(ArgInt(a[0]), ArgBool(a[1])); }

// --- models --------------------------------------------------------------------------------------------------

C3D_Model* Model(const RValue* a) { return Model_Get(ArgInt(a[0])); }

// The new model's index is returned to the script as a real.
ZR_ROUTINE(FD3dModelCreate) { ReturnReal(r, Model_Create()); }
// Destroy passes the index straight on without looking the model up first.
ZR_ROUTINE(FD3dModelDestroy) { Model_Destroy(ArgInt(a[0])); }
ZR_ROUTINE(FD3dModelClear) {
  // Routines that need a model do nothing when the lookup gives null, so a bad index is silently a
  // no-op.
  if (C3D_Model* m = Model(a)) m->Clear();
}
ZR_ROUTINE(FD3dModelLoad) {
  // The path is resolved against the game's folders before loading, and the load's outcome is
  // discarded.
  if (C3D_Model* m = Model(a)) m->LoadFromFile(platform::ResolveGamePath(ArgText(a[1])));
}
ZR_ROUTINE(FD3dModelSave) {
  C3D_Model* m = Model(a);
  // Nothing is written when the model is missing or the secure setting refuses saving this file.
  if (!m || SecureRefusesSave(ArgText(a[1]), "model")) return;
  m->SaveToFile(platform::ResolveGameWritePath(ArgText(a[1]), false));
}
ZR_ROUTINE(FD3dModelDraw) {
  if (C3D_Model* m = Model(a)) m->Draw(R(a, 1), R(a, 2), R(a, 3), ArgInt(a[4]));
}

// Adds an entry of `Kind` from the N arguments after the model index.
template <int Kind, int N>
void ModelEntry(CInstance*, CInstance*, int, RValue&, RValue* a) {
  C3D_Model* m = Model(a);
  if (!m) return;
  // Ten slots cover the largest N in the table, so N must stay at most 10; unused slots remain
  // zero.
  double args[10] = {};
  // The arguments shift by one because a[0] is the model index: d3d_model_vertex, with N = 3,
  // copies a[1..3] into args[0..2].
  for (int i = 0; i < N; ++i) args[i] = ArgReal(a[i + 1]);
  // Kind is the entry code the model stores; the table gives the routines codes 0 to 15 in order,
  // each with the count of reals it reads.
  m->AddEntry(Kind, args);
}

// Maps script names to routines; only the model routines, apart from destroy and clear, go through
// Guarded.
const RoutineEntry k3DRoutines[] = {
    {"d3d_start", FD3dStart},
    {"d3d_end", FD3dEnd},
    {"d3d_set_perspective", FD3dSetPerspective},
    {"d3d_set_hidden", FD3dSetHidden},
    {"d3d_set_depth", FD3dSetDepth},
    {"d3d_set_zwriteenable", FD3dSetZwriteenable},
    {"d3d_set_lighting", FD3dSetLighting},
    {"d3d_set_shading", FD3dSetShading},
    {"d3d_set_fog", FD3dSetFog},
    {"d3d_set_culling", FD3dSetCulling},
    {"d3d_primitive_begin", FD3dPrimitiveBegin},
    {"d3d_primitive_begin_texture", FD3dPrimitiveBeginTexture},
    {"d3d_primitive_end", FD3dPrimitiveEnd},
    {"d3d_vertex", FD3dVertex},
    {"d3d_vertex_color", FD3dVertexColor},
    {"d3d_vertex_texture", FD3dVertexTexture},
    {"d3d_vertex_texture_color", FD3dVertexTextureColor},
    {"d3d_vertex_normal", FD3dVertexNormal},
    {"d3d_vertex_normal_color", FD3dVertexNormalColor},
    {"d3d_vertex_normal_texture", FD3dVertexNormalTexture},
    {"d3d_vertex_normal_texture_color", FD3dVertexNormalTextureColor},
    {"d3d_draw_block", FD3dDrawBlock},
    {"d3d_draw_cylinder", FD3dDrawCylinder},
    {"d3d_draw_cone", FD3dDrawCone},
    {"d3d_draw_ellipsoid", FD3dDrawEllipsoid},
    {"d3d_draw_wall", FD3dDrawWall},
    {"d3d_draw_floor", FD3dDrawFloor},
    {"d3d_set_projection", FD3dSetProjection},
    {"d3d_set_projection_ext", FD3dSetProjectionExt},
    {"d3d_set_projection_ortho", FD3dSetProjectionOrtho},
    {"d3d_set_projection_perspective", FD3dSetProjectionPerspective},
    {"d3d_transform_set_identity", FD3dTransformSetIdentity},
    {"d3d_transform_set_translation", TransformSet<Translation>},
    {"d3d_transform_set_scaling", TransformSet<Scaling>},
    {"d3d_transform_set_rotation_x", TransformSet<RotationX>},
    {"d3d_transform_set_rotation_y", TransformSet<RotationY>},
    {"d3d_transform_set_rotation_z", TransformSet<RotationZ>},
    {"d3d_transform_set_rotation_axis", TransformSet<RotationAxis>},
    {"d3d_transform_add_translation", TransformAdd<Translation>},
    {"d3d_transform_add_scaling", TransformAdd<Scaling>},
    {"d3d_transform_add_rotation_x", TransformAdd<RotationX>},
    {"d3d_transform_add_rotation_y", TransformAdd<RotationY>},
    {"d3d_transform_add_rotation_z", TransformAdd<RotationZ>},
    {"d3d_transform_add_rotation_axis", TransformAdd<RotationAxis>},
    {"d3d_transform_stack_clear", FD3dTransformStackClear},
    {"d3d_transform_stack_empty", FD3dTransformStackEmpty},
    {"d3d_transform_stack_push", FD3dTransformStackPush},
    {"d3d_transform_stack_pop", FD3dTransformStackPop},
    {"d3d_transform_stack_top", FD3dTransformStackTop},
    {"d3d_transform_stack_discard", FD3dTransformStackDiscard},
    {"d3d_light_define_ambient", FD3dLightDefineAmbient},
    {"d3d_light_define_direction", FD3dLightDefineDirection},
    {"d3d_light_define_point", FD3dLightDefinePoint},
    {"d3d_light_enable", FD3dLightEnable},
    // Models may ask for much memory (a long list, a large mesh).
    {"d3d_model_create", Guarded<FD3dModelCreate, k3DFamily>},
    {"d3d_model_destroy", FD3dModelDestroy},
    {"d3d_model_clear", FD3dModelClear},
    {"d3d_model_load", Guarded<FD3dModelLoad, k3DFamily>},
    {"d3d_model_save", Guarded<FD3dModelSave, k3DFamily>},
    {"d3d_model_draw", Guarded<FD3dModelDraw, k3DFamily>},
    {"d3d_model_primitive_begin", Guarded<ModelEntry<0, 1>, k3DFamily>},
    {"d3d_model_primitive_end", Guarded<ModelEntry<1, 0>, k3DFamily>},
    {"d3d_model_vertex", Guarded<ModelEntry<2, 3>, k3DFamily>},
    {"d3d_model_vertex_color", Guarded<ModelEntry<3, 5>, k3DFamily>},
    {"d3d_model_vertex_texture", Guarded<ModelEntry<4, 5>, k3DFamily>},
    {"d3d_model_vertex_texture_color", Guarded<ModelEntry<5, 7>, k3DFamily>},
    {"d3d_model_vertex_normal", Guarded<ModelEntry<6, 6>, k3DFamily>},
    {"d3d_model_vertex_normal_color", Guarded<ModelEntry<7, 8>, k3DFamily>},
    {"d3d_model_vertex_normal_texture", Guarded<ModelEntry<8, 8>, k3DFamily>},
    {"d3d_model_vertex_normal_texture_color", Guarded<ModelEntry<9, 10>, k3DFamily>},
    {"d3d_model_block", Guarded<ModelEntry<10, 8>, k3DFamily>},
    {"d3d_model_cylinder", Guarded<ModelEntry<11, 10>, k3DFamily>},
    {"d3d_model_cone", Guarded<ModelEntry<12, 10>, k3DFamily>},
    {"d3d_model_ellipsoid", Guarded<ModelEntry<13, 9>, k3DFamily>},
    {"d3d_model_wall", Guarded<ModelEntry<14, 8>, k3DFamily>},
    {"d3d_model_floor", Guarded<ModelEntry<15, 8>, k3DFamily>},
};

}  // namespace

void Install3DFunctions(TInstallRoutine install) {
  // Every entry is registered through the callback, so a routine absent from the table cannot be
  // called by scripts.
  for (const RoutineEntry& e : k3DRoutines) install(e.name, e.routine);
}

}  // namespace zr
