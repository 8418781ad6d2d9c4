/*
 * Models are kept as a list of entries (a kind and ten numbers) that replay primitive, vertex and
 * shape calls. The first time a model is drawn, its entries are replayed with a CGraphicsRecorder
 * installed as the recording target; the recorder turns every primitive into a point, line or
 * triangle list and uploads each list to vertex buffers in chunks. Later draws reuse those buffers
 * and only patch the vertex colours when the drawing colour has changed. Entries can be saved to
 * and loaded from a text format with a header of 100. Models live in a global table indexed by
 * slot.
 */
#include "Graphics_3D_Model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Graphics_3D.h"
#include "Graphics_D3D.h"
#include "Graphics_Matrix.h"
#include "Graphics_Texture.h"
#include "code/Variable_Class.h"
#include "platform/MessageBox.h"
#include "platform/Safe_Write.h"
#include "runner/Game_Tables.h"
#include "runner/Support_Stream.h"
#include "runner/Trace.h"

namespace zr {

using platform::Primitive;
using platform::VertexNormalTex;

// --- the mesh -----------------------------------------------------------------------------

namespace {

// Each of the two reports is made once in a run, for all meshes together.
bool g_make_reported = false;

void ReportOnce(bool& reported, const std::string& text) {
  if (reported) return;
  reported = true;
  WriteTrace(text);
  platform::ShowMessage(text);
}

}  // namespace

CGraphicsRecorder::~CGraphicsRecorder() { ReleaseBuffers(); }

void CGraphicsRecorder::ReleaseBuffers() {
  Release(tri_);
  Release(line_);
  Release(point_);
}

// Buffers are given back only when a device exists, but the chain is emptied either way. The
// CPU-side vertices are kept, so the next draw builds the buffers again.
void CGraphicsRecorder::Release(List& l) {
  if (platform::RenderDevice* d = GR_Device())
    for (const Chunk& c : l.chain) d->ReleaseVertexBuffer(c.buffer);
  l.chain.clear();
  l.stale = false;
}

void CGraphicsRecorder::Append(List& l, const VertexNormalTex* v, size_t n) {
  // A batch that would go over kMaxMeshVertices is dropped whole, never in part.
  if (n == 0 || l.v.size() + n > kMaxMeshVertices) return;
  l.v.insert(l.v.end(), v, v + n);
}

void CGraphicsRecorder::Append(List& l, const VertexNormalTex& a, const VertexNormalTex& b) {
  if (l.v.size() + 2 > kMaxMeshVertices) return;
  l.v.push_back(a);
  l.v.push_back(b);
}

void CGraphicsRecorder::Append(List& l, const VertexNormalTex& a, const VertexNormalTex& b, const VertexNormalTex& c) {
  if (l.v.size() + 3 > kMaxMeshVertices) return;
  l.v.push_back(a);
  l.v.push_back(b);
  l.v.push_back(c);
}

void CGraphicsRecorder::AddPrims(int kind, int n, const VertexNormalTex* v) {
  if (n <= 0 || !v) return;
  const size_t count = size_t(n);
  switch (kind) {
    case 1: Append(point_, v, count); break;
    // Lists keep whole primitives only, so that a short one cannot shift
    // the primitives that follow it.
    case 2: Append(line_, v, count - count % 2); break;
    case 3:
      // A line strip of n vertices becomes n - 1 separate segments: 4 vertices give 6 list
      // vertices.
      for (int i = 0; i + 1 < n; ++i) Append(line_, v[i], v[i + 1]);
      break;
    case 4: Append(tri_, v, count - count % 3); break;
    case 5:
      for (int i = 0; i + 2 < n; ++i) {
        // Odd triangles of a strip are reversed to keep the winding the same. Five vertices give
        // (0,1,2), (3,2,1) and (2,3,4).
        if (i % 2 == 0)
          Append(tri_, v[i], v[i + 1], v[i + 2]);
        else
          Append(tri_, v[i + 2], v[i + 1], v[i]);
      }
      break;
    case 6:
      // A fan of 5 vertices gives (0,1,2), (0,2,3) and (0,3,4).
      for (int i = 1; i + 1 < n; ++i) Append(tri_, v[0], v[i], v[i + 1]);
      break;
    default: break;
  }
}

void CGraphicsRecorder::ChangeColour(uint32_t c) {
  c &= ~1u;
  for (List* l : {&tri_, &line_, &point_}) {
    for (VertexNormalTex& v : l->v)
      if (v.color == colour_) v.color = c;
    // Lists with buffers are marked to be rewritten on the next draw; lists without buffers will
    // be uploaded with the new colours when they are first built.
    if (!l->chain.empty()) l->stale = true;
  }
  colour_ = c;
}

bool CGraphicsRecorder::Build(List& l) {
  platform::RenderDevice* d = GR_Device();
  // Each buffer holds at most three vertices per primitive the device allows, and never fewer than
  // 3: a maximum of 1000 gives chunks of 3000 vertices.
  const int64_t most = std::max<int64_t>(int64_t(d->MaxPrimitiveCount()) * 3, 3);
  size_t at = 0;
  while (at < l.v.size()) {
    const int m = int(std::min<int64_t>(int64_t(l.v.size() - at), most));
    const platform::BufferHandle b = d->CreateVertexBuffer(l.v.data() + at, m);
    if (!b) {
      // The memory figure is 36 bytes per vertex.
      ReportOnce(g_make_reported, "Error making Vertex Buffer(" + std::to_string(d->LastError()) +
                                      "):  count:" + std::to_string(m) + "  memory:" + std::to_string(int64_t(m) * 36) +
                                      "   (error reported once only)");
      // A failure drops the chunks already made in this list, so nothing of it is drawn. The next
      // draw tries again from the start.
      Release(l);
      return false;
    }
    l.chain.push_back({b, m});
    at += size_t(m);
  }
  return true;
}

void CGraphicsRecorder::Refill(List& l) {
  platform::RenderDevice* d = GR_Device();
  size_t at = 0;
  for (const Chunk& c : l.chain) {
    // The chunks are rewritten in place in chain order. If any update fails, the whole list is
    // built again from scratch.
    if (!d->UpdateVertexBuffer(c.buffer, l.v.data() + at, c.count)) {
      Release(l);
      Build(l);
      return;
    }
    at += size_t(c.count);
  }
  l.stale = false;
}

void CGraphicsRecorder::DrawList(List& l, Primitive kind, int per) {
  if (l.v.empty()) return;
  if (l.chain.empty()) {
    if (!Build(l)) return;
  } else if (l.stale) {
    Refill(l);
  }
  platform::RenderDevice* d = GR_Device();
  // The count per chunk is divided by the number of vertices per primitive to give the primitives
  // drawn.
  for (const Chunk& c : l.chain) d->DrawVertexBuffer(c.buffer, kind, c.count / per);
}

void CGraphicsRecorder::Draw(int tex, double x, double y, double z) {
  platform::RenderDevice* d = GR_Device();
  if (!d) return;
  const platform::Matrix w = d->GetTransform(platform::TransformKind::World);
  d->SetTransform(platform::TransformKind::World,
                  gfx::MatrixMultiply(gfx::MatrixTranslation(float(x), float(y), float(z)), w));
  GR_Texture_Set(tex);
  // The triangles are final once drawn: their array keeps no spare room.
  if (tri_.chain.empty() && tri_.v.capacity() > tri_.v.size()) tri_.v.shrink_to_fit();
  DrawList(tri_, Primitive::TriangleList, 3);
  DrawList(line_, Primitive::LineList, 2);
  DrawList(point_, Primitive::PointList, 1);
  d->SetTexture(0);
  d->SetTransform(platform::TransformKind::World, w);
}

// --- the model ------------------------------------------------------------------------------------

void C3D_Model::Clear() {
  entries_.clear();
  mesh_.reset();
}

void C3D_Model::AddEntry(int kind, const double (&args)[10]) {
  REntry e;
  e.kind = kind;
  std::copy(args, args + 10, e.arg);
  entries_.push_back(e);
}

void C3D_Model::AddEntry(int kind, std::initializer_list<double> args) {
  double a[10] = {};
  // Missing numbers are filled with 0 and numbers past the tenth are dropped.
  std::copy_n(args.begin(), std::min<size_t>(args.size(), 10), a);
  AddEntry(kind, a);
}

void C3D_Model::ReleaseBuffers() {
  if (mesh_) mesh_->ReleaseBuffers();
}

namespace {

int32_t Int(double v) { return RoundToInt32(v); }
int64_t Colour(double v) { return RoundToInt64(v); }

// The recording mesh is set for as long as this lives, however it ends.
class Recording {
 public:
  explicit Recording(CGraphicsRecorder* mesh) { GR_3D_Set_Recording(mesh); }
  ~Recording() { GR_3D_Set_Recording(nullptr); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
};

}  // namespace

// Even vertex kinds (2..8) use the drawing colour, and odd ones (3..9) use a colour and alpha from
// the entry. Kinds 4/5 add u and v, 6/7 add a normal, and 8/9 add both. Kinds 10..15 are the
// shapes, and unknown kinds are skipped. While recording, tex does not reach the mesh; Draw binds
// it.
void C3D_Model::Replay(int tex) const {
  const uint32_t draw = GR_3D_Draw_Colour();
  for (const REntry& e : entries_) {
    const double* a = e.arg;
    switch (e.kind) {
      case 0: GR_3D_Primitive_Begin(Int(a[0]), tex); break;
      case 1: GR_3D_Primitive_End(); break;
      case 2: GR_3D_Vertex(a[0], a[1], a[2], 0, 0, 0, 0, 0, draw); break;
      case 3: GR_3D_Vertex(a[0], a[1], a[2], 0, 0, 0, 0, 0, GR_3D_Own_Colour(Colour(a[3]), a[4])); break;
      case 4: GR_3D_Vertex(a[0], a[1], a[2], 0, 0, 0, a[3], a[4], draw); break;
      case 5: GR_3D_Vertex(a[0], a[1], a[2], 0, 0, 0, a[3], a[4], GR_3D_Own_Colour(Colour(a[5]), a[6])); break;
      case 6: GR_3D_Vertex(a[0], a[1], a[2], a[3], a[4], a[5], 0, 0, draw); break;
      case 7: GR_3D_Vertex(a[0], a[1], a[2], a[3], a[4], a[5], 0, 0, GR_3D_Own_Colour(Colour(a[6]), a[7])); break;
      case 8: GR_3D_Vertex(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], draw); break;
      case 9:
        GR_3D_Vertex(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], GR_3D_Own_Colour(Colour(a[8]), a[9]));
        break;
      case 10: GR_3D_Draw_Block(a[0], a[1], a[2], a[3], a[4], a[5], tex, a[6], a[7]); break;
      case 11:
        // Any value of 0.5 or more in a[8] closes the shape.
        GR_3D_Draw_Cylinder(a[0], a[1], a[2], a[3], a[4], a[5], tex, a[6], a[7], a[8] >= 0.5, Int(a[9]));
        break;
      case 12: GR_3D_Draw_Cone(a[0], a[1], a[2], a[3], a[4], a[5], tex, a[6], a[7], a[8] >= 0.5, Int(a[9])); break;
      case 13: GR_3D_Draw_Ellipsoid(a[0], a[1], a[2], a[3], a[4], a[5], tex, a[6], a[7], Int(a[8])); break;
      case 14: GR_3D_Draw_Wall(a[0], a[1], a[2], a[3], a[4], a[5], tex, a[6], a[7]); break;
      case 15: GR_3D_Draw_Floor(a[0], a[1], a[2], a[3], a[4], a[5], tex, a[6], a[7]); break;
      default: break;
    }
  }
}

void C3D_Model::Draw(double x, double y, double z, int tex) {
  const uint32_t colour = GR_3D_Draw_Colour();
  // The mesh is built only on the first draw and reused after that; Clear drops it so it is built
  // again.
  if (!mesh_) {
    auto mesh = std::make_unique<CGraphicsRecorder>();
    mesh->SetColour(colour);
    {
      // The inner scope ends the recording before the mesh is moved into mesh_.
      Recording recording(mesh.get());
      Replay(tex);
    }
    mesh_ = std::move(mesh);
  } else if (mesh_->GetColour() != colour) {
    mesh_->ChangeColour(colour);
  }
  mesh_->Draw(tex, x, y, z);
}

// --- the file -------------------------------------------------------------------------------------------

std::string Model_Format_Number(double v) {
  char buf[64];
  // Magnitudes of 1e10 and above use scientific notation; everything else uses four fixed
  // decimals.
  const bool huge = std::fabs(v) >= 1e10;
  const auto r = huge ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4)
                      : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
  std::string s(buf, r.ptr);
  // A tiny negative such as -0.00001 would format as "-0.0000"; it is written as "0.0000" instead.
  if (s == "-0.0000") s = "0.0000";
  return s;
}

std::string C3D_Model::SaveToText() const {
  // The first two lines are the format number 100 and the entry count; each entry then takes one
  // line holding its kind and ten numbers, with CRLF line ends.
  std::string out = "100\r\n" + std::to_string(entries_.size()) + "\r\n";
  for (const REntry& e : entries_) {
    out += std::to_string(e.kind);
    for (double a : e.arg) {
      out += ' ';
      out += Model_Format_Number(a);
    }
    out += "\r\n";
  }
  return out;
}

bool C3D_Model::SaveToFile(const std::string& fname) const {
  // Success means the writer reported no error text.
  return platform::WriteFileReplacing(fname, SaveToText()).empty();
}

namespace {

class TextReader {
 public:
  explicit TextReader(std::string_view t) : t_(t) {}

  size_t Remaining() const { return t_.size() - pos_; }

  bool Integer(int64_t& out) {
    std::string_view tok = Token();
    // from_chars does not accept a leading '+', so it is stripped first. An empty token, for
    // example at the end of the text, fails.
    if (!tok.empty() && tok[0] == '+') tok.remove_prefix(1);
    if (tok.empty()) return false;
    const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    // The whole token has to be the number; "12x" fails.
    return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
  }

  bool Real(double& out) {
    std::string_view tok = Token();
    if (!tok.empty() && tok[0] == '+') tok.remove_prefix(1);
    if (tok.empty()) return false;
    const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
  }

  // Past the end of the current line.
  void NextLine() {
    while (pos_ < t_.size() && t_[pos_] != '\n') ++pos_;
    // Anything left on the line after the numbers read is skipped.
    if (pos_ < t_.size()) ++pos_;
  }

 private:
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  std::string_view Token() {
    while (pos_ < t_.size() && Space(t_[pos_])) ++pos_;
    const size_t from = pos_;
    while (pos_ < t_.size() && !Space(t_[pos_])) ++pos_;
    return t_.substr(from, pos_ - from);
  }

  std::string_view t_;
  size_t pos_ = 0;
};

// The fewest bytes an entry takes: eleven one-character numbers and the ten
// spaces between them.
constexpr size_t kLeastEntryBytes = 21;

}  // namespace

bool Model_Parse_Text(std::string_view text, std::vector<REntry>& out) {
  out.clear();
  TextReader r(text);
  int64_t format = 0, count = 0;
  if (!r.Integer(format) || format != 100) return false;
  r.NextLine();
  if (!r.Integer(count) || count < 0) return false;
  r.NextLine();
  // A count the rest of the text cannot hold is refused before anything is
  // made for it.
  if (uint64_t(count) > r.Remaining() / kLeastEntryBytes + 1) return false;
  out.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    REntry e;
    int64_t kind = 0;
    // A kind outside the int32 range makes the whole parse fail.
    if (!r.Integer(kind) || kind < INT32_MIN || kind > INT32_MAX) return false;
    e.kind = int32_t(kind);
    for (double& a : e.arg)
      if (!r.Real(a)) return false;
    r.NextLine();
    out.push_back(e);
  }
  return true;
}

bool C3D_Model::LoadFromText(std::string_view text) {
  // The model is cleared before parsing, so a failed load leaves it empty rather than as it was.
  Clear();
  std::vector<REntry> read;
  if (!Model_Parse_Text(text, read)) return false;
  entries_ = std::move(read);
  return true;
}

bool C3D_Model::LoadFromFile(const std::string& fname) {
  Clear();
  CStream file;
  // A file above kMaxModelFileBytes is not loaded.
  if (!file.LoadFromFile(fname, nullptr, kMaxModelFileBytes)) return false;
  return LoadFromText(std::string_view(reinterpret_cast<const char*>(file.Data()), file.Size()));
}

// --- the table ----------------------------------------------------------------------------------------------

namespace {

// Never destroyed: the meshes would give their buffers back to a device that
// is gone once the program ends.
std::vector<std::unique_ptr<C3D_Model>>& Models() {
  static auto* m = new std::vector<std::unique_ptr<C3D_Model>>();
  return *m;
}

const GameTable kModelsTable("models", ResetStage::Values, Model_Clear_Table);

}  // namespace

int Model_Create() {
  size_t slot = 0;
  while (slot < Models().size() && Models()[slot]) ++slot;
  if (slot == Models().size()) Models().emplace_back();
  Models()[slot] = std::make_unique<C3D_Model>();
  return int(slot);
}

void Model_Destroy(int ind) {
  // Out-of-range indices are ignored; the slot is left empty for Create to reuse.
  if (ind >= 0 && size_t(ind) < Models().size()) Models()[size_t(ind)].reset();
}

C3D_Model* Model_Get(int ind) {
  // Empty slots and indices out of range give null.
  return ind >= 0 && size_t(ind) < Models().size() ? Models()[size_t(ind)].get() : nullptr;
}

void Model_Release_All_Buffers() {
  // Each mesh keeps its vertices, so its buffers are made again on its next draw.
  for (auto& m : Models())
    if (m) m->ReleaseBuffers();
}

void Model_Clear_Table() { Models().clear(); }

}  // namespace zr
