// Shared helpers of the graphics tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Window.h"
#include "platform/MessageBox.h"
#include "platform/RecordingDevice.h"
#include "platform/Window.h"

namespace zr::testing {

// No display server: SDL's offscreen driver and its virtual display.
inline void UseVirtualDisplay() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  platform::SetHeadless(true);
}

// Every state the graphics keep between calls, back to its start value.
inline void ResetGraphicsState() {
  Draw_Reset_State();
  GR_3D_Reset_State();
  if (GR_Device()) GR_Device()->SetTransform(platform::TransformKind::World, platform::Matrix::Identity());
  GR_D3D_Set_Blend(platform::Blend::SrcAlpha, platform::Blend::InvSrcAlpha);
  GR_D3D_Set_Interpolation(false);
  GR_D3D_Set_Texture_Blending(true);
  GR_D3D_Set_Texture_Repeat(false);
  GR_D3D_Set_Hidden(false);
  GR_D3D_Set_Lighting(false);
  GR_D3D_Set_Fog(false, 0, 0, 0);
  GR_D3D_Set_Culling(false);
  Text_Set_Font(-1);
  Text_Set_Halign(0);
  Text_Set_Valign(0);
}

// A device that records every call, installed as the program's device.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVirtualDisplay();
    auto dev = std::make_unique<platform::RecordingDevice>();
    rec_ = dev.get();
    ASSERT_TRUE(GR_D3D_Init_With(std::move(dev), 640, 480, 0));
    ResetGraphicsState();
    rec_->Forget();
  }
  void TearDown() override { GR_D3D_Release(); }
  platform::RecordingDevice* rec_ = nullptr;
};

// Pixels through the OpenGL device on the virtual display: the graphics
// started once for the suite, every state reset and the 640 x 480 view
// cleared to `Background()` before each test.
class GLPixelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseVirtualDisplay();
    // The whole start-up of the graphics with the default settings.
    if (!GR_Device()) {
      ASSERT_TRUE(Init_Graphics());
    }
  }
  void SetUp() override {
    ASSERT_NE(GR_Device(), nullptr);
    ResetGraphicsState();
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    GR_D3D_Set_View(0, 0, 640, 480, 0);
    Draw_Clear(Background(), 1);
  }
  virtual int64_t Background() const { return 0; }
  // The pixel at (x, y) as 0xAARRGGBB; 0x12345678 when it cannot be read.
  static uint32_t Pixel(int x, int y) {
    TBitmap32 bm;
    if (!GR_D3D_Capture(x, y, 1, 1, bm)) return 0x12345678u;
    return bm.s_data[0];
  }
};

inline TBitmap32 Solid(int w, int h, uint32_t argb) { return TBitmap32(w, h, argb); }

}  // namespace zr::testing
