// Models: lists of 3D drawing commands, turned into a mesh of vertex buffers
// at their first draw and drawn from it after that, and saved to or read
// from text files.
//
// A model file is text, CR LF line ends:
//   100                    the format
//   <n>                    the number of entries
//   <kind> a0 ... a9       n lines: an integer, then ten numbers with four
//                          decimals (exponent notation from 1e10 on)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RenderDevice.h"

namespace zr {

// Entry kinds: 0 begin a primitive (a0 its kind), 1 end it, 2..9 vertices
// (x, y, z, then colour and alpha, texture coordinates, a normal, in the
// combinations of the d3d_vertex functions), 10 block, 11 cylinder, 12 cone,
// 13 ellipsoid, 14 wall, 15 floor (x1, y1, z1, x2, y2, z2, hrepeat, vrepeat,
// then closed and steps, or steps).
struct REntry {
  int32_t kind = 0;
  double arg[10] = {};
  bool operator==(const REntry&) const = default;
};

// The mesh of a model: its primitives as plain triangle, line and point
// lists, each kept in the device as a chain of vertex buffers.
class CGraphicsRecorder {
 public:
  CGraphicsRecorder() = default;
  ~CGraphicsRecorder();
  CGraphicsRecorder(const CGraphicsRecorder&) = delete;
  CGraphicsRecorder& operator=(const CGraphicsRecorder&) = delete;

  // Appends a primitive of `kind` (1..6) and n vertices as lists: strips
  // and fans become separate triangles and lines. A list never grows past
  // kMaxMeshVertices; what would go beyond is left out.
  static constexpr size_t kMaxMeshVertices = size_t(1) << 24;
  void AddPrims(int kind, int n, const platform::VertexNormalTex* v);
  // The drawing colour that the vertices without their own colour carry
  // (bit 0 clear).
  void SetColour(uint32_t c) { colour_ = c & ~1u; }
  uint32_t GetColour() const { return colour_; }
  // Those vertices take colour c; the buffers are refilled at the next draw.
  void ChangeColour(uint32_t c);
  // Draws the lists with texture tex, moved by (x, y, z) in the current world.
  void Draw(int tex, double x, double y, double z);
  // Lets go of every buffer (the device is going away).
  void ReleaseBuffers();

  const std::vector<platform::VertexNormalTex>& Triangles() const { return tri_.v; }
  const std::vector<platform::VertexNormalTex>& Lines() const { return line_.v; }
  const std::vector<platform::VertexNormalTex>& Points() const { return point_.v; }
  int BufferCount() const { return int(tri_.chain.size() + line_.chain.size() + point_.chain.size()); }

 private:
  struct Chunk {
    platform::BufferHandle buffer;
    int count;
  };
  struct List {
    std::vector<platform::VertexNormalTex> v;
    std::vector<Chunk> chain;
    bool stale = false;  // the vertices changed since the buffers were filled
  };
  void Append(List& l, const platform::VertexNormalTex* v, size_t n);
  void Append(List& l, const platform::VertexNormalTex& a, const platform::VertexNormalTex& b);
  void Append(List& l, const platform::VertexNormalTex& a, const platform::VertexNormalTex& b,
              const platform::VertexNormalTex& c);
  static bool Build(List& l);
  static void Refill(List& l);
  static void Release(List& l);
  static void DrawList(List& l, platform::Primitive kind, int per);

  List tri_, line_, point_;
  uint32_t colour_ = 0xFFFFFFFE;
};

class C3D_Model {
 public:
  const std::vector<REntry>& Entries() const { return entries_; }
  const CGraphicsRecorder* Mesh() const { return mesh_.get(); }

  void Clear();
  void AddEntry(int kind, const double (&args)[10]);
  void AddEntry(int kind, std::initializer_list<double> args);
  // Records the mesh at the first draw (the entries replayed with texture
  // tex), recolours it when the drawing colour changed, and draws it at
  // (x, y, z).
  void Draw(double x, double y, double z, int tex);
  bool SaveToFile(const std::string& fname) const;
  // Clears the model, then reads the file; false (the model left empty) when
  // the file cannot be read or is not a whole, well-formed model file.
  bool LoadFromFile(const std::string& fname);

  std::string SaveToText() const;
  bool LoadFromText(std::string_view text);
  void ReleaseBuffers();

 private:
  void Replay(int tex) const;

  std::vector<REntry> entries_;
  std::unique_ptr<CGraphicsRecorder> mesh_;
};

// The largest model file read.
constexpr uint64_t kMaxModelFileBytes = uint64_t(128) << 20;

// Reads the text of a model file into `out`; false when it is not one:
// another format number, a count or a number that does not read, fewer
// entries than the count says, a kind beyond the 32-bit range.
bool Model_Parse_Text(std::string_view text, std::vector<REntry>& out);
// One number as a model file writes it.
std::string Model_Format_Number(double v);

// The table of models; an index outside it or of a destroyed model finds
// nothing.
int Model_Create();
void Model_Destroy(int ind);
C3D_Model* Model_Get(int ind);
// Every model's buffers let go of (the device is going away).
void Model_Release_All_Buffers();
// Destroys every model.
void Model_Clear_Table();

}  // namespace zr
