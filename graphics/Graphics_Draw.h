// The drawing state (colour, alpha, blend mode, circle precision, 2D depth),
// the colour functions and the untextured primitives.
#pragma once

#include <cstdint>

namespace zr {

// The z of every 2D vertex.
double& GR_2D_Depth();
// Sets the 2D depth: in 3D mode d held to -16000..16000, outside it 0.
void GR_Set_2D_Depth(double d);

void Draw_Set_Color(int64_t col);
void Draw_Set_Alpha(double a);
int64_t Draw_Get_Color();   // 0x00BBGGRR
double Draw_Get_Alpha();
uint32_t Draw_Color_ARGB();  // the draw colour with the draw alpha
// An explicit colour with the draw alpha.
uint32_t Draw_With_Alpha(int64_t col);

int64_t Make_Color_HSV(double h, double s, double v);
int Color_Get_Hue(int64_t c);
int Color_Get_Saturation(int64_t c);
int Color_Get_Value(int64_t c);
int64_t Merge_Color(int64_t c1, int64_t c2, double amount);

void Draw_Set_Blend_Mode(int mode);
void Draw_Set_Blend_Mode_Ext(int src, int dest);
void Draw_Set_Circle_Precision(int p);
int Draw_Get_Circle_Precision();

void Draw_Clear(int64_t col, double alpha);

// Primitives; colours are 0xAARRGGBB.
void Draw_Point(double x, double y, uint32_t col);
void Draw_Line(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2);
void Draw_Line_Width(double x1, double y1, double x2, double y2, double w, uint32_t c1, uint32_t c2);
void Draw_Rectangle(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    bool outline);
void Draw_Roundrect(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline);
void Draw_Triangle(double x1, double y1, double x2, double y2, double x3, double y3, uint32_t c1, uint32_t c2,
                   uint32_t c3, bool outline);
void Draw_Ellipse(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline);
void Draw_Arrow(double x1, double y1, double x2, double y2, double size);
void Draw_Button(double x1, double y1, double x2, double y2, bool up);
void Draw_Healthbar(double x1, double y1, double x2, double y2, double amount, int64_t backcol, int64_t mincol,
                    int64_t maxcol, int direction, bool showback, bool showborder);

// Free primitives built vertex by vertex.
void Draw_Primitive_Begin(int kind, int tex);
void Draw_Vertex(double x, double y, uint32_t col, double u, double v);
void Draw_Primitive_End();
int Draw_Primitive_Count();

// Resets the drawing state to its start values (tests, game restart).
void Draw_Reset_State();

}  // namespace zr
