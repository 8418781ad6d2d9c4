// The device that starts the real renderer only when pixels are needed: what
// makes it, what it hands over, and how it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/DeferredDevice.h"
#include "platform/RecordingDevice.h"

namespace zr::platform {
namespace {

// Each test gets a 640 x 480 deferred device whose factory counts its calls, keeps a pointer to
// the RecordingDevice it makes, and fails with "no renderer" when fail is set. The failure
// callback stores the message and counts its calls.
struct Fixture {
  int made = 0;
  RecordingDevice* real = nullptr;  // owned by the deferred device once made
  // Given to the deferred device by address. The tests expect it to name real once the device is
  // made, and the deferred device itself until then or after a failed start.
  RenderDevice* active = nullptr;
  std::string failure;
  int failures = 0;
  bool fail = false;
  std::unique_ptr<DeferredDevice> dev;

  Fixture() {
    dev = std::make_unique<DeferredDevice>(
        640, 480,
        [this](int w, int h, std::string* error) -> std::unique_ptr<RenderDevice> {
          ++made;
          // Read when the factory runs, not when it is built, so setting fail after construction
          // still takes effect as long as nothing has been made yet.
          if (fail) {
            *error = "no renderer";
            return nullptr;
          }
          auto d = std::make_unique<RecordingDevice>(w, h);
          real = d.get();
          return d;
        },
        &active,
        [this](const std::string& why) {
          failure = why;
          ++failures;
        });
    // Starts active at the deferred device; without this it stays null and the checks for cases
    // that make nothing would fail.
    active = dev.get();
  }
};

// One triangle's worth of vertices, so a TriangleList draw with a count of 1 uses all three.
const VertexColor kTriangle[3] = {{0, 0, 0, 0xFFFFFFFF}, {10, 0, 0, 0xFFFFFFFF}, {0, 10, 0, 0xFFFFFFFF}};

TEST(DeferredDeviceTest, WhatMakesTheRealDevice) {
  struct Case {
    const char* what;
    std::function<void(RenderDevice&)> op;
    // Whether running op must start the real device exactly once.
    bool makes;
  };
  const Case cases[] = {
      {"states, clears, a frame", [](RenderDevice& d) {
         d.SetShownArea(100, 100);
         d.SetViewport({0, 0, 100, 100});
         d.Clear(true, 0xFF102030, true, 1);
         d.SetZEnable(true);
         d.SetFog({true, 0xFF00FF00, 1, 2});
         d.SetLight(3, Light{});
         d.EnableLight(3, true);
         d.BeginScene();
         d.EndScene();
         EXPECT_TRUE(d.Present({0, 0, 100, 100}, {0, 0, 100, 100}, 100, 100, 0, false));
         EXPECT_TRUE(d.SetRenderTarget(0, 0));
         d.Flush();
         d.SetTexture(0);
         // The width comes from the constructor's 640 without making anything.
         EXPECT_EQ(d.BackBufferWidth(), 640);
       }, false},
      {"a draw", [](RenderDevice& d) { d.DrawPrimitiveUP(Primitive::TriangleList, 1, kTriangle, VertexFormat::Color); }, true},
      {"an empty draw", [](RenderDevice& d) { d.DrawPrimitiveUP(Primitive::TriangleList, 0, kTriangle, VertexFormat::Color); }, false},
      {"a texture", [](RenderDevice& d) { EXPECT_NE(d.CreateTexture(4, 4, false), 0u); }, true},
      {"a texture size", [](RenderDevice& d) {
         int w = 3, h = 3;
         EXPECT_TRUE(d.TextureSize(w, h));
       }, true},
      {"a read-back", [](RenderDevice& d) {
         uint8_t px[4];
         EXPECT_TRUE(d.ReadPixels(0, {0, 0, 1, 1}, px));
       }, true},
      {"a depth buffer", [](RenderDevice& d) { EXPECT_NE(d.CreateDepthBuffer(8, 8), 0u); }, true},
      {"a vertex buffer", [](RenderDevice& d) {
         VertexNormalTex v[3]{};
         EXPECT_NE(d.CreateVertexBuffer(v, 3), 0u);
       }, true},
      {"a light past the kept ones", [](RenderDevice& d) { d.SetLight(DeferredDevice::kKeptLights, Light{}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Fixture per case, so made counts from zero each time.
    Fixture f;
    c.op(*f.dev);
    EXPECT_EQ(f.made, c.makes ? 1 : 0);
    EXPECT_EQ(f.dev->Made(), c.makes);
    EXPECT_EQ(f.active, c.makes ? static_cast<RenderDevice*>(f.real) : f.dev.get());
  }
}

TEST(DeferredDeviceTest, TheRealDeviceGetsTheStateAndTheClearsItWouldHaveHad) {
  Fixture f;
  DeferredDevice& d = *f.dev;
  Matrix view = Matrix::Identity();
  view.m[3][0] = 5;
  d.SetViewport({0, 0, 640, 480});
  d.Clear(true, 0xFF000000, true, 1);  // the whole back buffer
  d.SetViewport({10, 10, 100, 100});
  d.Clear(true, 0xFFFF0000, false, 1);
  d.SetViewport({50, 50, 20, 20});
  d.Clear(true, 0xFF00FF00, false, 1);  // inside the one before, which stays
  // Only the last viewport set reaches the real device as its current one (w 200 below); the
  // earlier ones travel with their clears.
  d.SetViewport({10, 10, 200, 200});
  d.SetTransform(TransformKind::View, view);
  d.SetZEnable(true);
  d.SetZWriteEnable(false);
  d.SetLighting(true);
  d.SetFog({true, 0xFF123456, 3, 9});
  d.SetLinearFilter(true);
  d.SetTextureWrap(true);
  d.SetBlendFactors(Blend::One, Blend::Zero);
  // Before any device exists, the getters answer from the kept state.
  EXPECT_EQ(d.GetViewport().w, 200);
  EXPECT_EQ(d.GetTransform(TransformKind::View).m[3][0], 5);
  ASSERT_EQ(f.made, 0);

  // The first draw makes the device, which gets the three clears in their order and each with its
  // own viewport, then the kept state; the blend factors show up on the draw itself.
  d.DrawPrimitiveUP(Primitive::TriangleList, 1, kTriangle, VertexFormat::Color);
  ASSERT_EQ(f.made, 1);
  RecordingDevice& r = *f.real;
  // None of the three clears covers an earlier one: red lies inside black, and green inside red,
  // so all three are kept.
  ASSERT_EQ(r.clears.size(), 3u);
  EXPECT_EQ(r.clears[0].color, 0xFF000000u);
  EXPECT_TRUE(r.clears[0].depth);
  EXPECT_EQ(r.clears[1].color, 0xFFFF0000u);
  EXPECT_EQ(r.clears[1].viewport.w, 100);
  EXPECT_EQ(r.clears[2].color, 0xFF00FF00u);
  EXPECT_EQ(r.clears[2].viewport.x, 50);
  EXPECT_EQ(r.GetViewport().w, 200);
  EXPECT_EQ(r.GetTransform(TransformKind::View).m[3][0], 5);
  EXPECT_TRUE(r.zenable);
  EXPECT_FALSE(r.zwrite);
  EXPECT_TRUE(r.lighting);
  EXPECT_TRUE(r.fog.enable);
  EXPECT_EQ(r.fog.color, 0xFF123456u);
  EXPECT_TRUE(r.linear);
  EXPECT_TRUE(r.Wrap());
  ASSERT_EQ(r.draws.size(), 1u);
  EXPECT_EQ(r.draws[0].src, Blend::One);
  EXPECT_EQ(r.draws[0].dst, Blend::Zero);

  // From now on everything goes straight through.
  d.SetViewport({1, 2, 3, 4});
  // Once made, each clear goes to the real device at once, making four.
  d.Clear(true, 0xFF0000FF, false, 1);
  EXPECT_EQ(r.clears.size(), 4u);
  EXPECT_EQ(r.GetViewport().h, 4);
}

TEST(DeferredDeviceTest, ClearsEveryFrameKeepOnlyWhatShows) {
  Fixture f;
  DeferredDevice& d = *f.dev;
  d.SetViewport({0, 0, 640, 480});
  d.Clear(true, 0xFF000000, true, 1);
  d.SetViewport({0, 0, 320, 240});
  // Each clear has the same 320 x 240 viewport and covers the one before, so only the last (colour
  // 9999) is kept. The first full-screen clear is larger and stays, giving two.
  for (int frame = 0; frame < 10000; ++frame) d.Clear(true, 0xFF000000u | uint32_t(frame), false, 1);
  EXPECT_EQ(f.made, 0);
  uint8_t px[4];
  // Reading pixels makes the device and replays the two kept clears.
  ASSERT_TRUE(d.ReadPixels(0, {0, 0, 1, 1}, px));
  ASSERT_EQ(f.real->clears.size(), 2u);
  EXPECT_TRUE(f.real->clears[0].depth);  // the depth of the first clear is still there
  EXPECT_EQ(f.real->clears[1].color, 0xFF000000u | 9999u);
}

TEST(DeferredDeviceTest, ClearsNoLaterClearCoversMakeTheDeviceRatherThanPileUp) {
  Fixture f;
  DeferredDevice& d = *f.dev;
  // Each 1 x 1 clear sits at a new x and covers no earlier one. Reaching kMaxKeptClears makes the
  // device instead of keeping more, and every clear still reaches it in order.
  for (int i = 0; i < int(DeferredDevice::kMaxKeptClears) + 5; ++i) {
    d.SetViewport({i, 0, 1, 1});
    d.Clear(true, 0xFF000000u | uint32_t(i), false, 1);
  }
  EXPECT_EQ(f.made, 1);
  EXPECT_EQ(f.real->clears.size(), DeferredDevice::kMaxKeptClears + 5);
  EXPECT_EQ(f.real->clears.back().viewport.x, int(DeferredDevice::kMaxKeptClears) + 4);
}

TEST(DeferredDeviceTest, ARendererThatCannotStartIsReportedOnceAndDrawsNothing) {
  Fixture f;
  f.fail = true;
  DeferredDevice& d = *f.dev;
  // The failed start is the only factory call. Every later call gives its failure value without
  // retrying, the callback fires once with the factory's message, and active stays on the deferred
  // device.
  d.DrawPrimitiveUP(Primitive::TriangleList, 1, kTriangle, VertexFormat::Color);
  uint8_t px[4];
  EXPECT_FALSE(d.ReadPixels(0, {0, 0, 1, 1}, px));
  EXPECT_EQ(d.CreateTexture(4, 4, false), 0u);
  int w = 4, h = 4;
  EXPECT_FALSE(d.TextureSize(w, h));
  EXPECT_FALSE(d.SetRenderTarget(0, 0));
  EXPECT_FALSE(d.Reset(800, 600));
  EXPECT_EQ(f.made, 1);
  EXPECT_EQ(f.failures, 1);
  EXPECT_EQ(f.failure, "no renderer");
  EXPECT_EQ(f.active, f.dev.get());
}

}  // namespace
}  // namespace zr::platform
