// libFuzzer target for model files: each input is read as the text of a
// model file. A file that reads is written out and read back (the second
// writing must equal the first), and its mesh is recorded from the entries,
// as the first draw of the model does. A damaged or hostile file must be
// refused, never crash, hang or make more than its size asks for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "graphics/Graphics_3D_Model.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zr::platform::SetHeadless(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zr::C3D_Model model;
  // A model with an entry of its own first: a failed read leaves it empty.
  model.AddEntry(2, {1, 2, 3});
  if (!model.LoadFromText(text)) {
    if (!model.Entries().empty()) std::abort();
    return 0;
  }
  const std::string saved = model.SaveToText();
  zr::C3D_Model again;
  if (!again.LoadFromText(saved) || again.Entries().size() != model.Entries().size()) std::abort();
  if (again.SaveToText() != saved) std::abort();
  // Recording the mesh (no device: nothing is drawn). Every shape of up to
  // 128 steps makes tens of thousands of vertices, so only short models.
  if (model.Entries().size() <= 32) {
    model.Draw(0, 0, 0, -1);
    const zr::CGraphicsRecorder* mesh = model.Mesh();
    if (!mesh || mesh->Triangles().size() % 3 != 0 || mesh->Lines().size() % 2 != 0) std::abort();
  }
  return 0;
}
