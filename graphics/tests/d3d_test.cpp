// 3D mode, transformations, primitives, shapes, lights and models through the
// builtins, checked against what the recording device was asked to do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "graphics/Function_3D.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "platform/tests/write_faults.h"
#include "runner/Game_Tables.h"
#include "test_util.h"

using namespace zr;
using namespace zr::testing;
using platform::Matrix;
using platform::Primitive;
using platform::TransformKind;
using platform::VertexNormalTex;

namespace {

// The map from builtin name to routine is a function-local static, so every test shares it. SetUp
// fills it on first use only. std::less<> lets find take a string_view without building a
// std::string.
std::map<std::string, TRoutine, std::less<>>& Routines() {
  static std::map<std::string, TRoutine, std::less<>> r;
  return r;
}

// Collects every text sent to the platform message sink. SetUp clears it and points the sink at
// it, and TearDown detaches the sink, so each test sees only the messages it caused.
std::vector<std::string>& Messages() {
  static std::vector<std::string> m;
  return m;
}

// Turns each literal in a brace list into an RValue, so that numbers and strings can share one
// initializer_list. Ints are stored as reals.
struct Arg {
  Arg(double v) : value(RValue::Real(v)) {}  // NOLINT: numbers and texts mix in one list
  Arg(int v) : value(RValue::Real(v)) {}     // NOLINT
  Arg(const char* s) : value(RValue::String(s)) {}
  RValue value;
};

// The fixture runs on the recording device of RecordingTest and installs the 3D builtins. It
// resets the game tables and gives each test a fresh temporary folder. TearDown removes the folder
// and clears the model table.
class D3D : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    // Routines are installed only while the static map is still empty, so later tests reuse what
    // the first test registered.
    if (Routines().empty()) Install3DFunctions([](std::string_view n, TRoutine f) { Routines()[std::string(n)] = f; });
    // Models and other table entries from earlier tests are dropped. The model test expects its
    // first model to get index 0.
    ResetGameTables();
    Messages().clear();
    platform::SetMessageSink([](std::string_view t) { Messages().emplace_back(t); });
    // Each process gets its own folder because the process id is part of the name, so test runs
    // going on at the same time do not share model files.
    dir_ = std::filesystem::temp_directory_path() / ("zr_d3d_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The sink is detached first, so the lambda stops appending to Messages once the test is over.
    platform::SetMessageSink(nullptr);
    std::filesystem::remove_all(dir_);
    Model_Clear_Table();
    RecordingTest::TearDown();
  }

  // Copies the brace list into a vector and forwards it, so literal calls and table-driven cases
  // take the same path.
  static double Call(std::string_view name, std::initializer_list<Arg> args = {}) {
    return Call(name, std::vector<Arg>(args));
  }
  // An unknown name fails the test and returns -999 without calling anything. The arguments are
  // copied into kMaxArguments slots, which bounds how many a call may pass.
  static double Call(std::string_view name, const std::vector<Arg>& args) {
    auto it = Routines().find(name);
    EXPECT_NE(it, Routines().end()) << name;
    if (it == Routines().end()) return -999;
    RValue slots[kMaxArguments];
    int n = 0;
    for (const Arg& v : args) slots[n++] = v.value;
    RValue r;
    // The routine gets null for both instance pointers, the argument count and the slots, and
    // writes its result into r. Only the real part r.val comes back.
    it->second(nullptr, nullptr, n, r, slots);
    return r.val;
  }

  // The world matrix as last handed to the recording device, which is where the transform builtins
  // write.
  Matrix World() const { return rec_->GetTransform(TransformKind::World); }

  // Where the world matrix puts a point.
  static void Apply(const Matrix& m, double x, double y, double z, double out[3]) {
    // The point is the row vector (x, y, z, 1) times m, with row 3 as the translation. For
    // example, m[3][0] = 7 with identity rows takes (1, 0, 0) to (8, 0, 0).
    for (int c = 0; c < 3; ++c) out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
  }

  // The per-test folder for model files. It is created in SetUp and removed with its contents in
  // TearDown.
  std::filesystem::path dir_;
};

// Each coordinate is compared within 1e-4. Float sines and cosines of right angles land near 0 or
// 1 but not exactly on them.
void ExpectPoint(const double p[3], double x, double y, double z) {
  EXPECT_NEAR(p[0], x, 1e-4);
  EXPECT_NEAR(p[1], y, 1e-4);
  EXPECT_NEAR(p[2], z, 1e-4);
}

}  // namespace

TEST_F(D3D, StartAndEndSwitchHiddenSurfacesAlphaTestAndPerspective) {
  // d3d_start returns 1 and turns on 3D mode, perspective, the depth test and the alpha test
  // together.
  EXPECT_EQ(Call("d3d_start"), 1);
  EXPECT_TRUE(GR_3D_Mode());
  EXPECT_TRUE(GR_3D_Perspective());
  EXPECT_TRUE(rec_->zenable);
  EXPECT_TRUE(rec_->alphatest);
  // A second start changes nothing: hidden surfaces a script switched off stay off.
  Call("d3d_set_hidden", {0});
  // Inside 3D mode, switching hidden surfaces off also clears the alpha test, so the two move
  // together.
  EXPECT_FALSE(rec_->zenable);
  EXPECT_FALSE(rec_->alphatest);
  // A second start leaves zenable false, so start does not reapply depth once 3D mode is on.
  Call("d3d_start");
  EXPECT_FALSE(rec_->zenable);
  Call("d3d_set_hidden", {1});
  // Hidden surfaces are back on before end, yet end still clears depth, the alpha test and
  // perspective, and returns 1.
  EXPECT_EQ(Call("d3d_end"), 1);
  EXPECT_FALSE(GR_3D_Mode());
  EXPECT_FALSE(GR_3D_Perspective());
  EXPECT_FALSE(rec_->zenable);
  EXPECT_FALSE(rec_->alphatest);
  // Outside 3D mode hidden surfaces come without the alpha test.
  Call("d3d_set_hidden", {1});
  // Outside 3D mode, d3d_set_hidden(1) sets only zenable.
  EXPECT_TRUE(rec_->zenable);
  EXPECT_FALSE(rec_->alphatest);
}

TEST_F(D3D, TheDepthOf2DDrawingIsZeroOutside3DModeAndHeldInside) {
  // Outside 3D mode the depth argument is dropped and the 2D depth reads 0.
  Call("d3d_set_depth", {500});
  EXPECT_EQ(GR_2D_Depth(), 0);
  Call("d3d_start");
  Call("d3d_set_depth", {20000});
  // Inside 3D mode the depth is clamped to the range -16000..16000: 20000 gives 16000 and -20000
  // gives -16000.
  EXPECT_EQ(GR_2D_Depth(), 16000);
  Call("d3d_set_depth", {-20000});
  EXPECT_EQ(GR_2D_Depth(), -16000);
  Call("d3d_set_depth", {250});
  // A rectangle drawn at depth 250 records z = 250 in its vertices, so 2D drawing takes the held
  // depth.
  Draw_Rectangle(0, 0, 4, 4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false);
  ASSERT_FALSE(rec_->draws.empty());
  EXPECT_EQ(rec_->draws.back().vertices[0].z, 250.f);
  Call("d3d_end");
  // Ending 3D mode puts the 2D depth back to 0.
  EXPECT_EQ(GR_2D_Depth(), 0);
  // Depth writes are a 3D mode setting only.
  Call("d3d_set_zwriteenable", {0});
  // Outside 3D mode, turning depth writes off is ignored and zwrite stays true.
  EXPECT_TRUE(rec_->zwrite);
  Call("d3d_start");
  Call("d3d_set_zwriteenable", {0});
  EXPECT_FALSE(rec_->zwrite);
}

TEST_F(D3D, RenderStatesGoToTheDevice) {
  Call("d3d_set_lighting", {1});
  Call("d3d_set_shading", {0});
  Call("d3d_set_culling", {1});
  // All of these are set outside 3D mode, so lighting, flat shading, culling and fog reach the
  // device without d3d_start. The fog arguments are enable, colour, start and end.
  Call("d3d_set_fog", {1, 0x0000FF, 10, 200});
  EXPECT_TRUE(rec_->lighting);
  EXPECT_FALSE(rec_->gouraud);
  EXPECT_TRUE(rec_->cull);
  EXPECT_TRUE(rec_->fog.enable);
  EXPECT_EQ(rec_->fog.color, 0xFFFF0000u);  // red, as the device's 0xAARRGGBB
  EXPECT_EQ(rec_->fog.start, 10.f);
  EXPECT_EQ(rec_->fog.end, 200.f);
  // Fog is switched off through the same call with enable 0. Start and end are not checked
  // afterwards.
  Call("d3d_set_fog", {0, 0, 0, 0});
  EXPECT_FALSE(rec_->fog.enable);
}

TEST_F(D3D, TheTransformStackHoldsAThousandAndOneMatrices) {
  // On an empty stack, empty reports 1, and pop, top and discard each return 0.
  EXPECT_EQ(Call("d3d_transform_stack_empty"), 1);
  EXPECT_EQ(Call("d3d_transform_stack_pop"), 0);
  EXPECT_EQ(Call("d3d_transform_stack_top"), 0);
  EXPECT_EQ(Call("d3d_transform_stack_discard"), 0);
  // Translating by 7 along x before pushing lets later checks tell the saved matrix from identity
  // by m[3][0].
  Call("d3d_transform_set_translation", {7, 0, 0});
  // Exactly kTransformStackSize pushes succeed. The next one returns 0 and the size stays at the
  // limit.
  for (int i = 0; i < kTransformStackSize; ++i) ASSERT_EQ(Call("d3d_transform_stack_push"), 1) << i;
  EXPECT_EQ(Call("d3d_transform_stack_push"), 0);
  EXPECT_EQ(GR_3D_Stack_Size(), kTransformStackSize);
  // Clear empties the full stack in one call.
  Call("d3d_transform_stack_clear");
  EXPECT_EQ(Call("d3d_transform_stack_empty"), 1);

  // Top restores the saved matrix and keeps it; pop takes it off.
  Call("d3d_transform_stack_push");
  // Identity overwrites the world, so only top can bring back the translation of 7.
  Call("d3d_transform_set_identity");
  // Top restores the saved matrix but leaves it on the stack, so the size stays 1.
  EXPECT_EQ(Call("d3d_transform_stack_top"), 1);
  EXPECT_EQ(World().m[3][0], 7.f);
  EXPECT_EQ(GR_3D_Stack_Size(), 1);
  // This scaling is undone by the pop that follows. Pop restores translation 7 with m[0][0] back
  // at 1, and removes the entry.
  Call("d3d_transform_set_scaling", {2, 2, 2});
  EXPECT_EQ(Call("d3d_transform_stack_pop"), 1);
  EXPECT_EQ(World().m[3][0], 7.f);
  EXPECT_EQ(World().m[0][0], 1.f);
  EXPECT_EQ(Call("d3d_transform_stack_empty"), 1);
  // Discard drops the top entry without restoring it and returns 1.
  Call("d3d_transform_stack_push");
  EXPECT_EQ(Call("d3d_transform_stack_discard"), 1);
  EXPECT_EQ(Call("d3d_transform_stack_empty"), 1);
}

TEST_F(D3D, AddedTransformationsApplyAfterThoseAlreadyThere) {
  double p[3];
  // Rotations turn by minus the angle: 90 degrees about z takes x to -y.
  Call("d3d_transform_set_rotation_z", {90});
  // The added translation applies after the rotation: (1, 0, 0) turns to (0, -1, 0) and then moves
  // to (10, -1, 0).
  Call("d3d_transform_add_translation", {10, 0, 0});
  Apply(World(), 1, 0, 0, p);
  ExpectPoint(p, 10, -1, 0);
  // In the other order, (1, 0, 0) first moves to (11, 0, 0), and the 90 degree turn about z then
  // takes it to (0, -11, 0).
  Call("d3d_transform_set_translation", {10, 0, 0});
  Call("d3d_transform_add_rotation_z", {90});
  Apply(World(), 1, 0, 0, p);
  ExpectPoint(p, 0, -11, 0);

  // One case per builtin: its name, its arguments, a point, and where the resulting world matrix
  // must put that point.
  struct Case {
    const char* name;
    std::vector<Arg> args;
    double in[3], out[3];
  };
  // Each set_ call replaces the whole world. Translation after scaling (2, 3, 4) still maps (1, 1,
  // 1) to (2, 3, 4) and not to a scaled result. The axis (0, 0, 5) gives the same turn as rotation
  // about z, so the axis length does not matter.
  const Case cases[] = {
      {"d3d_transform_set_rotation_x", {90}, {0, 1, 0}, {0, 0, -1}},
      {"d3d_transform_set_rotation_y", {90}, {0, 0, 1}, {-1, 0, 0}},
      {"d3d_transform_set_rotation_axis", {0, 0, 5, 90}, {1, 0, 0}, {0, -1, 0}},
      {"d3d_transform_set_scaling", {2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
      {"d3d_transform_set_translation", {1, 2, 3}, {1, 1, 1}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    Call(c.name, c.args);
    Apply(World(), c.in[0], c.in[1], c.in[2], p);
    // Declared after Call and Apply, the trace still labels the ExpectPoint failures that follow
    // it.
    SCOPED_TRACE(c.name);
    ExpectPoint(p, c.out[0], c.out[1], c.out[2]);
  }
  // The world applies to 2D drawing too.
  Call("d3d_transform_set_translation", {5, 0, 0});
  // The point's draw records the world matrix in force, which shows the translation of 5.
  Draw_Point(1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(rec_->draws.back().world.m[3][0], 5.f);
}

TEST_F(D3D, ProjectionsBuildTheViewAndProjection) {
  // A plain 640x480 view is set first, so the projection can be captured before the perspective
  // call.
  GR_D3D_Set_View(0, 0, 640, 480, 0);
  const Matrix proj = rec_->GetTransform(TransformKind::Projection);
  // The camera: look-at from (0, 0, 0) towards +x with z up puts +x ahead.
  Call("d3d_set_projection_ext", {0, 0, 0, 10, 0, 0, 0, 0, 1, 90, 1, 1, 1});
  // Arguments: from (0, 0, 0), to (10, 0, 0), up (0, 0, 1), angle 90, aspect 1, znear 1, zfar 1.
  const Matrix view = rec_->GetTransform(TransformKind::View);
  double p[3];
  // The target, 10 ahead, maps to view space (0, 0, 10), so depth runs along +z.
  Apply(view, 10, 0, 0, p);
  ExpectPoint(p, 0, 0, 10);
  Apply(view, 0, 1, 0, p);  // left-handed: +y is to the right
  ExpectPoint(p, 1, 0, 0);
  // znear = zfar: the projection stays as it was.
  EXPECT_EQ(std::memcmp(&proj, &rec_->GetTransform(TransformKind::Projection), sizeof proj), 0);
  // With angle 90, aspect 2, znear 1 and zfar 101, the checks below follow: m[1][1] = 1, m[0][0] =
  // 1/2, m[2][2] = 101/(101-1) and m[3][2] = -1*101/100. A 1 in m[2][3] gives the left-handed
  // perspective divide.
  Call("d3d_set_projection_ext", {0, 0, 0, 10, 0, 0, 0, 0, 1, 90, 2, 1, 101});
  const Matrix fov = rec_->GetTransform(TransformKind::Projection);
  EXPECT_NEAR(fov.m[1][1], 1, 1e-6);  // cot(45 degrees)
  EXPECT_NEAR(fov.m[0][0], 0.5, 1e-6);
  EXPECT_NEAR(fov.m[2][2], 101.0 / 100, 1e-6);
  EXPECT_EQ(fov.m[2][3], 1);
  EXPECT_NEAR(fov.m[3][2], -101.0 / 100, 1e-6);

  // The orthographic 2D view of a rectangle is the 2D view of the room.
  Call("d3d_set_projection_ortho", {10, 20, 300, 200, 0});
  // The matrices are compared bytewise below, which demands exact equality, not nearness.
  const Matrix ov = rec_->GetTransform(TransformKind::View), op = rec_->GetTransform(TransformKind::Projection);
  // Outside 3D mode, setting the view builds the same orthographic pair as
  // d3d_set_projection_ortho.
  GR_D3D_Set_View(10, 20, 300, 200, 0);
  EXPECT_EQ(std::memcmp(&ov, &rec_->GetTransform(TransformKind::View), sizeof ov), 0);
  EXPECT_EQ(std::memcmp(&op, &rec_->GetTransform(TransformKind::Projection), sizeof op), 0);
  // The perspective one is the 2D view of 3D mode.
  Call("d3d_set_projection_perspective", {10, 20, 300, 200, 0});
  const Matrix pv = rec_->GetTransform(TransformKind::View), pp = rec_->GetTransform(TransformKind::Projection);
  // In 3D mode with perspective on, setting the view builds the perspective pair.
  Call("d3d_start");
  GR_D3D_Set_View(10, 20, 300, 200, 0);
  EXPECT_EQ(std::memcmp(&pv, &rec_->GetTransform(TransformKind::View), sizeof pv), 0);
  EXPECT_EQ(std::memcmp(&pp, &rec_->GetTransform(TransformKind::Projection), sizeof pp), 0);
  // With perspective off, setting the view falls back to the orthographic projection even in 3D
  // mode.
  Call("d3d_set_perspective", {0});
  GR_D3D_Set_View(10, 20, 300, 200, 0);
  EXPECT_EQ(std::memcmp(&op, &rec_->GetTransform(TransformKind::Projection), sizeof op), 0);
}

TEST_F(D3D, VerticesCarryTheirColourSourceInBitZero) {
  // Vertices without a colour of their own take this drawing colour and alpha.
  Draw_Set_Color(0x0000FF);
  Draw_Set_Alpha(0.5);
  // Kind 4 is a triangle list. The nine vertices added below make three whole triangles, whichever
  // builtin added each one.
  Call("d3d_primitive_begin", {4});
  Call("d3d_vertex", {1, 2, 3});
  Call("d3d_vertex_color", {4, 5, 6, 0x00FF00, 1});
  Call("d3d_vertex_texture", {0, 0, 0, 0.25, 0.75});
  Call("d3d_vertex_texture_color", {0, 0, 0, 1, 2, 0xFF0000, 0});
  Call("d3d_vertex_normal", {0, 0, 0, 0, 0, 1});
  Call("d3d_vertex_normal_color", {0, 0, 0, 1, 0, 0, 0xFFFFFF, 1});
  Call("d3d_vertex_normal_texture", {0, 0, 0, 0, 1, 0, 3, 4});
  Call("d3d_vertex_normal_texture_color", {0, 0, 0, 0, -1, 0, 5, 6, 0x123456, 2});
  Call("d3d_vertex", {0, 0, 0});
  Call("d3d_primitive_end");
  ASSERT_EQ(rec_->draws.size(), 1u);
  const auto& d = rec_->draws[0];
  EXPECT_EQ(d.kind, Primitive::TriangleList);
  EXPECT_EQ(d.count, 3);
  // Every vertex of the primitive shares one format with normal, colour and texture, even those
  // given only a position.
  EXPECT_EQ(d.format, platform::VertexFormat::NormalColorTex);
  const auto& v = d.vertices;
  // Drawing colour red at alpha 0.5 (128), bit 0 clear; own colours with bit 0 set.
  EXPECT_EQ(v[0].color, 0x80FF0000u);
  EXPECT_EQ(v[0].x, 1.f);
  EXPECT_EQ(v[0].z, 3.f);
  // The own colour 0x00FF00 at alpha 1 becomes 0xFF00FF01. The lowest bit marks the colour as the
  // vertex's own, which costs blue its lowest bit.
  EXPECT_EQ(v[1].color, 0xFF00FF01u);
  EXPECT_EQ(v[2].u, 0.25f);
  EXPECT_EQ(v[2].v, 0.75f);
  EXPECT_EQ(v[3].color, 0x000000FFu);  // blue, alpha 0, bit 0 set
  EXPECT_EQ(v[4].nz, 1.f);
  EXPECT_EQ(v[5].color, 0xFFFFFFFFu);
  EXPECT_EQ(v[6].ny, 1.f);
  EXPECT_EQ(v[6].u, 3.f);
  // 0x123456 has 0x56 in its low byte, which becomes red, and 0x12, which becomes blue. That gives
  // 0x563412, and setting bit 0 makes the blue byte 0x13.
  EXPECT_EQ(v[7].color, 0xFF563413u);  // alpha held at 255
  EXPECT_EQ(v[7].v, 6.f);
  EXPECT_EQ(v[7].ny, -1.f);
}

TEST_F(D3D, PrimitivesCountTheirPartsAndKeepAtMost32001Vertices) {
  struct Case {
    int kind, vertices;
    Primitive drawn;
    int count;  // 0: nothing drawn
  };
  // Line lists keep whole pairs: 5 vertices give 2 lines. Triangle lists keep whole triples: 7
  // give 2. Strips and fans of 5 give 3. Two vertices make no triangle, and kinds 0 and 7, outside
  // 1..6, draw nothing.
  const Case cases[] = {
      {1, 3, Primitive::PointList, 3},     {2, 5, Primitive::LineList, 2},     {3, 4, Primitive::LineStrip, 3},
      {4, 7, Primitive::TriangleList, 2},  {5, 5, Primitive::TriangleStrip, 3}, {6, 5, Primitive::TriangleFan, 3},
      {4, 2, Primitive::TriangleList, 0},  {5, 2, Primitive::TriangleStrip, 0}, {0, 6, Primitive::PointList, 0},
      {7, 6, Primitive::PointList, 0},
  };
  for (const Case& c : cases) {
    // Forget empties what the recorder holds, so each case's draws are counted alone.
    rec_->Forget();
    Call("d3d_primitive_begin", {double(c.kind)});
    for (int i = 0; i < c.vertices; ++i) Call("d3d_vertex", {double(i), 0, 0});
    Call("d3d_primitive_end");
    // The trace key is kind*100 + vertices, for example 407 for a triangle list of 7.
    SCOPED_TRACE(c.kind * 100 + c.vertices);
    if (c.count == 0) {
      EXPECT_TRUE(rec_->draws.empty());
      continue;
    }
    ASSERT_EQ(rec_->draws.size(), 1u);
    EXPECT_EQ(rec_->draws[0].kind, c.drawn);
    EXPECT_EQ(rec_->draws[0].count, c.count);
  }
  rec_->Forget();
  Call("d3d_primitive_begin", {1});
  // Of the 32005 vertices added straight through GR_3D_Vertex, the count stops at
  // kMaxPrimitiveVertices. The last four are dropped, so the last x kept is 32000.
  for (int i = 0; i < 32005; ++i) GR_3D_Vertex(i, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(GR_3D_Primitive_Count(), kMaxPrimitiveVertices);
  Call("d3d_primitive_end");
  ASSERT_EQ(rec_->draws.size(), 1u);
  EXPECT_EQ(rec_->draws[0].count, 32001);
  EXPECT_EQ(rec_->draws[0].vertices.back().x, 32000.f);
  // An end without a begin draws what was left.
  Call("d3d_primitive_end");
  // After the first end the vertices are still held, so ending again records a second draw.
  EXPECT_EQ(rec_->draws.size(), 2u);
}

TEST_F(D3D, PrimitivesBindTheirTextureOnlyWhileTheyDraw) {
  const uint32_t px[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const int t = GR_Texture_Create_And_Fill(2, 2, reinterpret_cast<const uint8_t*>(px));
  // The texture is bound only for the draw. The draw records the texture's device handle, and
  // nothing is bound afterwards.
  Call("d3d_primitive_begin_texture", {4, double(t)});
  for (int i = 0; i < 3; ++i) Call("d3d_vertex_texture", {double(i), 0, 0, 0, 0});
  Call("d3d_primitive_end");
  ASSERT_EQ(rec_->draws.size(), 1u);
  EXPECT_EQ(rec_->draws[0].texture, GR_Texture_Get(t)->tex);
  EXPECT_EQ(rec_->BoundTexture(), 0u);
  GR_Texture_Free(t);
}

TEST_F(D3D, ABlockIsSixFansInOrderWithRepeatedTextureCoordinates) {
  Draw_Set_Color(0xFFFFFF);
  // Repeat is off beforehand, so wrap on each face shows that shapes force repeating on, and the
  // final checks show it is put back.
  GR_D3D_Set_Texture_Repeat(false);
  // Arguments: corners (0, 0, 0) and (10, 20, 30), texture -1, horizontal repeat 2, vertical
  // repeat 3.
  Call("d3d_draw_block", {0, 0, 0, 10, 20, 30, -1, 2, 3});
  ASSERT_EQ(rec_->draws.size(), 6u);
  struct Face {
    float n[3];
    float first[5];  // x, y, z, u, v of the first vertex
    float third[5];
  };
  // Faces in order: bottom z=0, top z=30, then the sides y=20, x=10, y=0 and x=0. Each fan starts
  // at texture (0, 0), and its third vertex is the far corner at (2, 3).
  const Face faces[6] = {
      {{0, 0, -1}, {0, 0, 0, 0, 0}, {10, 20, 0, 2, 3}},   {{0, 0, 1}, {0, 0, 30, 0, 0}, {10, 20, 30, 2, 3}},
      {{0, 1, 0}, {0, 20, 0, 0, 0}, {10, 20, 30, 2, 3}},  {{1, 0, 0}, {10, 20, 0, 0, 0}, {10, 0, 30, 2, 3}},
      {{0, -1, 0}, {10, 0, 0, 0, 0}, {0, 0, 30, 2, 3}},   {{-1, 0, 0}, {0, 0, 0, 0, 0}, {0, 20, 30, 2, 3}},
  };
  for (int f = 0; f < 6; ++f) {
    const auto& d = rec_->draws[size_t(f)];
    SCOPED_TRACE(f);
    EXPECT_EQ(d.kind, Primitive::TriangleFan);
    // Each face is one fan of 4 vertices, which makes 2 triangles.
    EXPECT_EQ(d.count, 2);
    EXPECT_TRUE(d.wrap);  // shapes repeat their texture
    ASSERT_EQ(d.vertices.size(), 4u);
    const auto& a = d.vertices[0];
    const auto& c = d.vertices[2];
    EXPECT_EQ(a.nx, faces[f].n[0]);
    EXPECT_EQ(a.ny, faces[f].n[1]);
    EXPECT_EQ(a.nz, faces[f].n[2]);
    // White with bit 0 clear, so shapes take the drawing colour rather than colours of their own.
    EXPECT_EQ(a.color, 0xFFFFFFFEu);
    const float got_a[5] = {a.x, a.y, a.z, a.u, a.v}, got_c[5] = {c.x, c.y, c.z, c.u, c.v};
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(got_a[k], faces[f].first[k]) << k;
      EXPECT_EQ(got_c[k], faces[f].third[k]) << k;
    }
  }
  // The top face goes round the other way: its second vertex is (x2, y1; hr, 0).
  EXPECT_EQ(rec_->draws[1].vertices[1].x, 10.f);
  EXPECT_EQ(rec_->draws[1].vertices[1].u, 2.f);
  EXPECT_EQ(rec_->draws[1].vertices[1].v, 0.f);
  // The bottom face goes the other way: its second vertex sits at u 0, v 3.
  EXPECT_EQ(rec_->draws[0].vertices[1].u, 0.f);
  EXPECT_EQ(rec_->draws[0].vertices[1].v, 3.f);
  // The repeat setting is back as it was.
  EXPECT_FALSE(GR_States().texture_repeat);
  // The device wrap state agrees with the restored setting.
  EXPECT_FALSE(rec_->Wrap());
}

TEST_F(D3D, RoundShapesHoldTheirStepsAndCloseTheirRings) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    std::vector<std::pair<Primitive, int>> parts;  // kind and vertices of each primitive
  };
  // Steps below 3 become 3: two steps give fans of 5 and a strip of 8. 500 steps give a strip of
  // 258 = 2*129. A cone of 8 gives a side strip of 18 and a base fan of 10. An ellipsoid of 4
  // steps draws 2 strips of 10, and one of 5 steps draws 3 strips of 12.
  const Case cases[] = {
      {"d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 1, 2},
       {{Primitive::TriangleFan, 5}, {Primitive::TriangleStrip, 8}, {Primitive::TriangleFan, 5}}},
      {"d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 0, 500}, {{Primitive::TriangleStrip, 258}}},
      {"d3d_draw_cone", {0, 0, 0, 10, 10, 10, -1, 1, 1, 1, 8},
       {{Primitive::TriangleStrip, 18}, {Primitive::TriangleFan, 10}}},
      {"d3d_draw_ellipsoid", {0, 0, 0, 10, 10, 10, -1, 1, 1, 4},
       {{Primitive::TriangleStrip, 10}, {Primitive::TriangleStrip, 10}}},
      {"d3d_draw_ellipsoid", {0, 0, 0, 10, 10, 10, -1, 1, 1, 5},
       {{Primitive::TriangleStrip, 12}, {Primitive::TriangleStrip, 12}, {Primitive::TriangleStrip, 12}}},
  };
  for (const Case& c : cases) {
    rec_->Forget();
    Call(c.name, c.args);
    // The trace adds the part count to the name, which tells the two cylinder cases apart.
    SCOPED_TRACE(c.name + std::to_string(c.parts.size()));
    ASSERT_EQ(rec_->draws.size(), c.parts.size());
    for (size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ(rec_->draws[i].kind, c.parts[i].first);
      EXPECT_EQ(rec_->draws[i].vertices.size(), size_t(c.parts[i].second));
    }
  }
  // A cylinder of 4 steps: the side strip goes round from angle 0 and its
  // last pair closes on the first; texture u runs 0..hrepeat.
  rec_->Forget();
  // Corners (0, 0, 0) and (20, 10, 5) give centre (10, 5), radii 10 and 5, and height 5. It is
  // open with horizontal repeat 2 and 4 steps, so one strip of 2*(4+1) = 10 vertices.
  Call("d3d_draw_cylinder", {0, 0, 0, 20, 10, 5, -1, 2, 1, 0, 4});
  ASSERT_EQ(rec_->draws.size(), 1u);
  const auto& v = rec_->draws[0].vertices;
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(v[0].x, 20.f);  // centre 10 + radius 10
  EXPECT_EQ(v[0].y, 5.f);
  EXPECT_EQ(v[0].z, 5.f);
  // Vertices come in pairs, top then bottom, at each angle, so v[1] is at z 0.
  EXPECT_EQ(v[1].z, 0.f);
  EXPECT_NEAR(v[2].y, 10, 1e-5);  // a quarter round: centre 5 + radius 5
  EXPECT_EQ(v[2].u, 0.5f);
  // v[8] opens the fifth pair, back at angle 0 with x 20, which closes the ring. Its u has reached
  // the horizontal repeat of 2.
  EXPECT_NEAR(v[8].x, 20, 1e-5);
  EXPECT_EQ(v[8].u, 2.f);
  EXPECT_EQ(v[0].nx, 1.f);
  // The bottom fan of a closed cylinder runs the ring backwards.
  rec_->Forget();
  // Closed this time, so draws[2] is the bottom fan: its centre comes first, with a downward
  // normal.
  Call("d3d_draw_cylinder", {0, 0, 0, 20, 10, 5, -1, 2, 1, 1, 4});
  const auto& bottom = rec_->draws[2].vertices;
  EXPECT_EQ(bottom[0].x, 10.f);
  EXPECT_EQ(bottom[0].nz, -1.f);
  EXPECT_NEAR(bottom[2].y, 0, 1e-5);  // i = 3: three quarters round
}

TEST_F(D3D, WallsAndFloors) {
  GR_D3D_Set_Texture_Repeat(false);
  // The wall from (0, 0) to (3, 4) is 5 long, so its normal is (4/5, -3/5, 0) = (0.8, -0.6, 0).
  // Horizontal repeat is 2 and vertical repeat 1.
  Call("d3d_draw_wall", {0, 0, 0, 3, 4, 10, -1, 2, 1});
  ASSERT_EQ(rec_->draws.size(), 1u);
  const auto& w = rec_->draws[0].vertices;
  EXPECT_EQ(w[0].nx, 0.8f);
  EXPECT_EQ(w[0].ny, -0.6f);
  EXPECT_EQ(w[1].x, 3.f);
  EXPECT_EQ(w[1].u, 2.f);
  EXPECT_EQ(w[2].z, 10.f);
  EXPECT_EQ(w[3].v, 1.f);
  // A wall without length draws nothing and leaves the repeat setting alone.
  rec_->Forget();
  // Wrap is turned on beforehand, so the zero-length wall can be seen to leave it alone.
  rec_->SetTextureWrap(true);
  Call("d3d_draw_wall", {5, 5, 0, 5, 5, 10, -1, 1, 1});
  EXPECT_TRUE(rec_->draws.empty());
  EXPECT_TRUE(rec_->Wrap());
  // Floor from (0, 0, 0) to (10, 20, 5) with repeats 4 and 2. Afterwards wrap follows the repeat
  // setting, off since the start of the test, not the device state set just before.
  Call("d3d_draw_floor", {0, 0, 0, 10, 20, 5, -1, 4, 2});
  ASSERT_EQ(rec_->draws.size(), 1u);
  const auto& f = rec_->draws[0].vertices;
  EXPECT_EQ(f[1].y, 20.f);
  EXPECT_EQ(f[1].z, 0.f);
  EXPECT_EQ(f[2].z, 5.f);
  EXPECT_EQ(f[2].u, 4.f);
  EXPECT_EQ(f[3].v, 0.f);
  EXPECT_EQ(f[0].nz, 1.f);
  EXPECT_FALSE(rec_->Wrap());
}

TEST_F(D3D, LightsAndTheMaterialGoToTheDevice) {
  // A string is not a real, so ambient stays 0.
  Call("d3d_light_define_ambient", {"red"});  // not a real: nothing happens
  EXPECT_EQ(rec_->ambient, 0u);
  // 0x332211 + 0.9 truncates to 0x332211. Its low byte becomes red, giving 0x112233 on the device
  // with no alpha byte.
  Call("d3d_light_define_ambient", {0x332211 + 0.9});  // truncated, not rounded
  EXPECT_EQ(rec_->ambient, 0x112233u);
  // By now the material holds specular 1, emissive 0 and power 1.
  EXPECT_EQ(rec_->material.specular.r, 1.f);
  EXPECT_EQ(rec_->material.emissive.g, 0.f);
  EXPECT_EQ(rec_->material.power, 1.f);
  // Directional light 3 with direction (1, 2, 3) and colour 0x0000FF, which gives red 1, blue 0
  // and alpha 0.
  Call("d3d_light_define_direction", {3, 1, 2, 3, 0x0000FF});
  const platform::Light& d = rec_->lights.at(3);
  EXPECT_EQ(d.type, platform::Light::Directional);
  EXPECT_EQ(d.diffuse.r, 1.f);
  EXPECT_EQ(d.diffuse.b, 0.f);
  EXPECT_EQ(d.diffuse.a, 0.f);
  EXPECT_EQ(d.direction[2], 3.f);
  // Point light 100 at (5, 6, 7) with range 200 and colour 0xFF0000, which is blue. Its
  // attenuation terms come out 1, 0.02 and 0.
  Call("d3d_light_define_point", {100, 5, 6, 7, 200, 0xFF0000});
  const platform::Light& p = rec_->lights.at(100);
  EXPECT_EQ(p.type, platform::Light::Point);
  EXPECT_EQ(p.diffuse.b, 1.f);
  EXPECT_EQ(p.position[1], 6.f);
  EXPECT_EQ(p.range, 200.f);
  EXPECT_EQ(p.attenuation0, 1.f);
  EXPECT_EQ(p.attenuation1, 0.02f);
  EXPECT_EQ(p.attenuation2, 0.f);
  Call("d3d_light_define_point", {101, 0, 0, 0, 0, 0xFF0000});
  // A range of 0 gives linear attenuation 0.
  EXPECT_EQ(rec_->lights.at(101).attenuation1, 0.f);
  Call("d3d_light_enable", {3, 1});
  Call("d3d_light_enable", {100, 1});
  Call("d3d_light_enable", {3, 0});
  // Enabling 3 and 100 and then disabling 3 leaves only 100 in the enabled set.
  EXPECT_EQ(rec_->enabled_lights, std::set<int>{100});
}

// --- models -------------------------------------------------------------------------------------

namespace {

// A vertex with only x set, so x alone identifies it in the checks.
VertexNormalTex V(float x) { return VertexNormalTex{x, 0, 0, 0, 0, 0, 0, 0, 0}; }

// The x of each vertex, in order.
std::vector<float> Xs(const std::vector<VertexNormalTex>& v) {
  std::vector<float> x;
  for (const auto& p : v) x.push_back(p.x);
  return x;
}

}  // namespace

TEST_F(D3D, AMeshTurnsEveryPrimitiveIntoLists) {
  const VertexNormalTex v[5] = {V(0), V(1), V(2), V(3), V(4)};
  // A recorder used on its own as a mesh, which turns primitives into triangle, line and point
  // lists.
  CGraphicsRecorder mesh;
  mesh.AddPrims(5, 4, v);  // strip: (v0, v1, v2), then (v3, v2, v1)
  EXPECT_EQ(Xs(mesh.Triangles()), (std::vector<float>{0, 1, 2, 3, 2, 1}));
  // The fan of 5 adds (0,1,2), (0,2,3) and (0,3,4), nine vertices after the first six. Index 14 is
  // the last one, 4.
  mesh.AddPrims(6, 5, v);  // fan: (v0, vi, vi+1)
  EXPECT_EQ(mesh.Triangles().size(), 6u + 9u);
  EXPECT_EQ(Xs(mesh.Triangles())[14], 4.f);
  // A list of 5 keeps one triangle: 15 + 3 = 18.
  mesh.AddPrims(4, 5, v);  // a list keeps its whole triangles only
  EXPECT_EQ(mesh.Triangles().size(), 18u);
  mesh.AddPrims(5, 2, v);  // too short for a triangle
  mesh.AddPrims(6, 2, v);
  EXPECT_EQ(mesh.Triangles().size(), 18u);
  mesh.AddPrims(3, 3, v);  // line strip: (v0, v1), (v1, v2)
  mesh.AddPrims(2, 3, v);  // line list: (v0, v1)
  EXPECT_EQ(Xs(mesh.Lines()), (std::vector<float>{0, 1, 1, 2, 0, 1}));
  // Kind 1 adds three points. Kind 9 adds nothing, so the points are 0, 1, 2 only.
  mesh.AddPrims(1, 3, v);
  mesh.AddPrims(9, 3, v);
  EXPECT_EQ(Xs(mesh.Points()), (std::vector<float>{0, 1, 2}));
}

TEST_F(D3D, AModelIsRecordedOnceAndDrawnFromItsBuffers) {
  // The first model in a freshly cleared table gets index 0.
  const int m = int(Call("d3d_model_create"));
  EXPECT_EQ(m, 0);
  // A strip of 4, a line strip of 3 and a block are recorded as entries. Nothing reaches the
  // device until the model is drawn.
  Call("d3d_model_primitive_begin", {m, 5});
  Call("d3d_model_vertex", {m, 0, 0, 0});
  Call("d3d_model_vertex_color", {m, 10, 0, 0, 0x00FF00, 1});
  Call("d3d_model_vertex", {m, 0, 10, 0});
  Call("d3d_model_vertex", {m, 10, 10, 0});
  Call("d3d_model_primitive_end", {m});
  Call("d3d_model_primitive_begin", {m, 3});
  Call("d3d_model_vertex", {m, 0, 0, 0});
  Call("d3d_model_vertex", {m, 1, 0, 0});
  Call("d3d_model_vertex", {m, 2, 0, 0});
  Call("d3d_model_primitive_end", {m});
  // The block adds 6 faces of 2 triangles each, so 12 + 2 from the strip makes one list of 14.
  Call("d3d_model_block", {m, 0, 0, 0, 1, 1, 1, 1, 1});
  Draw_Set_Color(0x0000FF);
  // The world translates by 100 along z, and the model is drawn at (5, 6, 7), so its draw's world
  // has z 107.
  Call("d3d_transform_set_translation", {0, 0, 100});
  Call("d3d_model_draw", {m, 5, 6, 7, -1});
  // One buffer per list; each drawn as a list, moved by (5, 6, 7) after which
  // the world still applies; the world is back afterwards.
  ASSERT_EQ(rec_->draws.size(), 2u);
  const auto& tri = rec_->draws[0];
  EXPECT_EQ(tri.kind, Primitive::TriangleList);
  EXPECT_EQ(tri.count, 2 + 12);
  EXPECT_NE(tri.buffer, 0u);
  EXPECT_EQ(tri.world.m[3][0], 5.f);
  EXPECT_EQ(tri.world.m[3][2], 107.f);
  // The uncoloured vertex takes the drawing colour 0x0000FF as red at full alpha. The green vertex
  // keeps its own colour with bit 0 set.
  EXPECT_EQ(tri.vertices[0].color, 0xFFFF0000u);
  EXPECT_EQ(tri.vertices[1].color, 0xFF00FF01u);
  EXPECT_EQ(rec_->draws[1].kind, Primitive::LineList);
  EXPECT_EQ(rec_->draws[1].count, 2);
  EXPECT_EQ(World().m[3][0], 0.f);
  EXPECT_EQ(World().m[3][2], 100.f);
  // Two buffers: one for the triangle list and one for the line list.
  EXPECT_EQ(rec_->buffers_made, 2);

  // Drawn again: the same buffers. In another colour: the vertices without
  // a colour of their own follow it, in the buffers made before.
  rec_->Forget();
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  // The new colour 0x00FFFF becomes 0xFFFFFF00 on the device. It is written into the existing
  // buffers, so buffers_made stays 2.
  Draw_Set_Color(0x00FFFF);
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  EXPECT_EQ(rec_->buffers_made, 2);
  ASSERT_EQ(rec_->draws.size(), 4u);
  // draws[2] is the triangle list of the second draw. The strip gives (v0,v1,v2),(v3,v2,v1), so
  // the green v1 sits at indexes 1 and 5 and the others follow the drawing colour.
  EXPECT_EQ(rec_->draws[2].vertices[0].color, 0xFFFFFF00u);
  EXPECT_EQ(rec_->draws[2].vertices[1].color, 0xFF00FF01u);
  EXPECT_EQ(rec_->draws[2].vertices[4].color, 0xFFFFFF00u);
  EXPECT_EQ(rec_->draws[2].vertices[5].color, 0xFF00FF01u);
  EXPECT_EQ(rec_->draws[2].vertices[6].color, 0xFFFFFF00u);

  // Entries added after the first draw are kept but not drawn until the
  // model is recorded again.
  rec_->Forget();
  Call("d3d_model_floor", {m, 0, 0, 0, 1, 1, 0, 1, 1});
  // 13 entries: begin, 4 vertices, end, begin, 3 vertices, end, block, floor. The draw still holds
  // 14 triangles, without the floor.
  EXPECT_EQ(Model_Get(m)->Entries().size(), 13u);
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  EXPECT_EQ(rec_->draws[0].count, 14);
  // Destroyed: the slot is free for the next model, and the index finds nothing.
  Call("d3d_model_destroy", {m});
  // Destroying the model empties its slot and frees its buffers.
  EXPECT_EQ(Model_Get(m), nullptr);
  EXPECT_TRUE(rec_->buffers.empty());
  rec_->Forget();
  // Drawing or adding a vertex on the destroyed index records nothing.
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  Call("d3d_model_vertex", {m, 0, 0, 0});
  EXPECT_TRUE(rec_->draws.empty());
  // The freed slot is handed out again.
  EXPECT_EQ(Call("d3d_model_create"), m);
}

TEST_F(D3D, AModelsShapesTakeTheTextureOfTheDrawAndLargeMeshesSplit) {
  const uint32_t px[1] = {0xFFFFFFFFu};
  const int t = GR_Texture_Create_And_Fill(1, 1, reinterpret_cast<const uint8_t*>(px));
  const int m = int(Call("d3d_model_create"));
  // 6 steps give 3 strips of 14 vertices, 12 triangles each: 108 vertices in one list.
  Call("d3d_model_ellipsoid", {m, 0, 0, 0, 10, 10, 10, 1, 1, 6});  // 3 strips of 12 triangles
  // The recorder limits each buffer to 10 triangles, which forces the split.
  rec_->max_primitives = 10;  // buffers of at most 30 vertices
  Call("d3d_model_draw", {m, 0, 0, 0, double(t)});
  EXPECT_EQ(Model_Get(m)->Mesh()->Triangles().size(), 3u * 12 * 3);
  ASSERT_EQ(rec_->draws.size(), 4u);  // 108 vertices: 30, 30, 30, 18
  EXPECT_EQ(rec_->draws[0].count, 10);
  EXPECT_EQ(rec_->draws[3].count, 6);
  // Every split part draws with the given texture, and nothing stays bound afterwards.
  for (const auto& d : rec_->draws) EXPECT_EQ(d.texture, GR_Texture_Get(t)->tex);
  EXPECT_EQ(rec_->BoundTexture(), 0u);
  GR_Texture_Free(t);
}

TEST_F(D3D, AVertexBufferThatCannotBeMadeIsReportedOnceAndTriedAgain) {
  const int m = int(Call("d3d_model_create"));
  Call("d3d_model_block", {m, 0, 0, 0, 1, 1, 1, 1, 1});
  // From here the recorder refuses to make vertex buffers.
  rec_->fail_buffers = true;
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  // Without a buffer, neither draw records anything.
  EXPECT_TRUE(rec_->draws.empty());
  // The first failure of the run is reported (another test may have had it).
  EXPECT_LE(Messages().size(), 1u);
  if (!Messages().empty()) {
    // count 36 is 12 triangles times 3 vertices, and 1296/36 gives 36 bytes per vertex.
    EXPECT_EQ(Messages()[0],
              "Error making Vertex Buffer(-2005532292):  count:36  memory:1296   (error reported once only)");
  }
  rec_->fail_buffers = false;
  // Once buffers can be made again, the next draw builds them: one list of 12 triangles.
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  ASSERT_EQ(rec_->draws.size(), 1u);
  EXPECT_EQ(rec_->draws[0].count, 12);
}

TEST_F(D3D, AModelFileIsTextWithFourDecimals) {
  const int m = int(Call("d3d_model_create"));
  Call("d3d_model_primitive_begin", {m, 4});
  // Kind 9 entry: position (1, -32.5, 0.00004), normal (0, 0, 1), texture (0.125, 2), colour 255,
  // alpha 0.5. The z is below four decimals.
  Call("d3d_model_vertex_normal_texture_color", {m, 1, -32.5, 0.00004, 0, 0, 1, 0.125, 2, 255, 0.5});
  Call("d3d_model_primitive_end", {m});
  // An x of 12345678901 does not fit the fixed form, so it is written with an exponent:
  // 1.2346e+10.
  Call("d3d_model_cylinder", {m, 0, 0, 0, 12345678901.0, 1, 1, 1, 1, 1, 16});
  const std::string file = (dir_ / "m.d3d").string();
  EXPECT_EQ(Call("d3d_model_save", {m, file.c_str()}), 0);
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The format is 100, then the entry count, then one line per entry: a kind and ten numbers, each
  // line ending in CRLF. A primitive begin is kind 0 with its own kind as the first number, an end
  // is kind 1, and the cylinder is kind 11.
  EXPECT_EQ(text,
            "100\r\n"
            "4\r\n"
            "0 4.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000\r\n"
            "9 1.0000 -32.5000 0.0000 0.0000 0.0000 1.0000 0.1250 2.0000 255.0000 0.5000\r\n"
            "1 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000\r\n"
            "11 0.0000 0.0000 0.0000 1.2346e+10 1.0000 1.0000 1.0000 1.0000 1.0000 16.0000\r\n");
  // Loaded into another model: the same entries, to the four decimals.
  const int m2 = int(Call("d3d_model_create"));
  // m2 already holds a vertex, so having exactly four entries after the load shows that loading
  // replaces it.
  Call("d3d_model_vertex", {m2, 1, 2, 3});
  EXPECT_EQ(Call("d3d_model_load", {m2, file.c_str()}), 0);
  const auto& e = Model_Get(m2)->Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].kind, 9);
  EXPECT_EQ(e[1].arg[1], -32.5);
  // 0.00004 reads back as 0, because only four decimals were written.
  EXPECT_EQ(e[1].arg[2], 0);
  EXPECT_EQ(e[3].arg[3], 1.2346e10);
  // Saving the loaded model reproduces the file byte for byte.
  EXPECT_EQ(Model_Get(m2)->SaveToText(), text);
}

TEST_F(D3D, ModelFilesThatDoNotReadLeaveTheModelEmpty) {
  // A kind 2 entry at (1, 2, 3).
  const std::string entry = "2 1 2 3 0 0 0 0 0 0 0\r\n";
  struct Case {
    const char* what;
    std::string text;
    int entries;  // -1: the load fails
  };
  // The header is 100 and then an integer count, and the rest of each header line is skipped.
  // Numbers are split by any whitespace, including line ends, and text after the last entry is
  // ignored. Anything that does not read leaves no entries.
  const Case cases[] = {
      {"the smallest model", "100\r\n0\r\n", 0},
      {"one entry", "100\r\n1\r\n" + entry, 1},
      {"lines ending in LF, numbers spread over lines, a sign and an exponent",
       "100\n2\n2 +1 2 3\n0 0 0 0 0 0 -1e2\n" + entry + "trailing words\n", 2},
      {"the rest of a header line is passed over", "100 models\r\n1 entry\r\n" + entry, 1},
      {"an empty file", "", -1},
      {"another format", "101\r\n1\r\n" + entry, -1},
      {"a format that is not a number", "abc\r\n", -1},
      {"a negative count", "100\r\n-1\r\n", -1},
      {"a count beyond the entries", "100\r\n2\r\n" + entry, -1},
      {"a count beyond what the file could hold", "100\r\n99999999999\r\n" + entry, -1},
      {"a count beyond 64 bits", "100\r\n99999999999999999999999\r\n", -1},
      {"a count that is a real", "100\r\n1.5\r\n" + entry, -1},
      {"an entry cut short", "100\r\n1\r\n2 1 2 3\r\n", -1},
      {"a number that does not read", "100\r\n1\r\n2 1 2 x 0 0 0 0 0 0 0\r\n", -1},
      {"a number with a comma", "100\r\n1\r\n2 1,5 2 3 0 0 0 0 0 0 0\r\n", -1},
      {"a kind that is a real", "100\r\n1\r\n2.0 1 2 3 0 0 0 0 0 0 0\r\n", -1},
      {"a kind beyond 32 bits", "100\r\n1\r\n4294967298 1 2 3 0 0 0 0 0 0 0\r\n", -1},
      {"a byte 0 in a number", std::string("100\r\n1\r\n2 1 2\0 3 0 0 0 0 0 0 0\r\n", 32), -1},
  };
  const std::string file = (dir_ / "case.d3d").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    const int m = int(Call("d3d_model_create"));
    // A block is drawn before the load, so a mesh exists that the load must drop, whether the load
    // succeeds or fails.
    Call("d3d_model_block", {m, 0, 0, 0, 1, 1, 1, 1, 1});
    Call("d3d_model_draw", {m, 0, 0, 0, -1});
    // The builtin returns 0 either way. Only the entries tell whether the load worked.
    EXPECT_EQ(Call("d3d_model_load", {m, file.c_str()}), 0);
    const C3D_Model* model = Model_Get(m);
    EXPECT_EQ(model->Mesh(), nullptr);
    EXPECT_EQ(int(model->Entries().size()), std::max(c.entries, 0));
    Call("d3d_model_destroy", {m});
  }
  // Neither a missing file nor a folder reads.
  const int m = int(Call("d3d_model_create"));
  // A vertex is added first, so an empty model afterwards shows the failed load emptied it.
  Call("d3d_model_vertex", {m, 0, 0, 0});
  Call("d3d_model_load", {m, (dir_ / "missing.d3d").string().c_str()});
  EXPECT_TRUE(Model_Get(m)->Entries().empty());
  Call("d3d_model_vertex", {m, 0, 0, 0});
  Call("d3d_model_load", {m, dir_.string().c_str()});
  EXPECT_TRUE(Model_Get(m)->Entries().empty());
  // Saving into a folder that does not exist fails quietly.
  Call("d3d_model_vertex", {m, 0, 0, 0});
  // SaveToFile returns false and posts no message.
  EXPECT_FALSE(Model_Get(m)->SaveToFile((dir_ / "no" / "such.d3d").string()));
  EXPECT_TRUE(Messages().empty());
}

// d3d_model_save with each write call failing in turn: the model file saved
// before stays as it was, and the save after goes through.
TEST_F(D3D, AFailedModelSaveKeepsTheFileSavedBefore) {
  const int m = int(Call("d3d_model_create"));
  Call("d3d_model_vertex", {m, 1, 2, 3});
  const std::string file = (dir_ / "keep.d3d").string();
  // The first save makes the reference file.
  Call("d3d_model_save", {m, file.c_str()});
  const std::string before = zr::testing::FileBytes(file);
  ASSERT_FALSE(before.empty());
  // The block makes the model's text differ, so a save that completes changes the file.
  Call("d3d_model_block", {m, 0, 0, 0, 1, 1, 1, 1, 1});
  const auto names = zr::testing::FolderNames(dir_);
  // For each error, the save runs with write faults injected in turn. After each run the file and
  // the folder listing must be as before, so no extra file is left behind.
  for (const int error : zr::testing::kWriteErrors) {
    const int points = zr::testing::ForEachWriteFault(
        error, [&] { Call("d3d_model_save", {m, file.c_str()}); },
        [&](uint32_t) {
          EXPECT_EQ(zr::testing::FileBytes(file), before);
          EXPECT_EQ(zr::testing::FolderNames(dir_), names);
        });
    EXPECT_GE(points, 5);
    // By the end the file differs, so a save has gone through.
    EXPECT_NE(zr::testing::FileBytes(file), before);
    EXPECT_TRUE(Messages().empty());
    // The model and the file are put back to the reference state for the next error.
    Call("d3d_model_clear", {m});
    Call("d3d_model_vertex", {m, 1, 2, 3});
    Call("d3d_model_save", {m, file.c_str()});
    ASSERT_EQ(zr::testing::FileBytes(file), before);
    Call("d3d_model_block", {m, 0, 0, 0, 1, 1, 1, 1, 1});
  }
}

TEST_F(D3D, HostileNumbersInAModelDrawWithoutHarm) {
  // Kinds, colours and steps from a file are rounded safely, whatever they are.
  const int m = int(Call("d3d_model_create"));
  // Primitive begins with NaN and 1e300 kinds, a kind 3 entry with inf and NaN, an end, a cylinder
  // with -1e300 steps, and an ellipsoid with NaN steps.
  ASSERT_TRUE(Model_Get(m)->LoadFromText(
      "100\n6\n"
      "0 nan 0 0 0 0 0 0 0 0 0\n"
      "0 1e300 0 0 0 0 0 0 0 0 0\n"
      "3 0 0 0 inf nan 0 0 0 0 0\n"
      "1 0 0 0 0 0 0 0 0 0 0\n"
      "11 0 0 0 1 1 1 1 1 1 -1e300\n"
      "13 0 0 0 1 1 1 1 1 nan 0\n"));
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  const CGraphicsRecorder* mesh = Model_Get(m)->Mesh();
  ASSERT_NE(mesh, nullptr);
  // The closed cylinder of 3 steps: two fans of 3 triangles and a strip of
  // 6; the ellipsoid of 3 steps: two strips of 6.
  EXPECT_EQ(mesh->Triangles().size(), 3u * (3 + 6 + 3) + 3u * 12);
  EXPECT_TRUE(mesh->Points().empty());  // kind 1e300 is no primitive
}
