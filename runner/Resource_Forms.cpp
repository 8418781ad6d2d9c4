#include "Resource_Forms.h"

#include <array>

#include "GameFile.h"

namespace zr::forms {

namespace {
std::array<ResourceForm, kResourceKindCount>& Forms() {
  static std::array<ResourceForm, kResourceKindCount> forms;
  return forms;
}
}  // namespace

void RegisterResourceForm(int kind, ResourceForm form) {
  if (kind >= 0 && kind < kResourceKindCount) Forms()[size_t(kind)] = std::move(form);
}

const ResourceForm* FindResourceForm(int kind) {
  if (kind < 0 || kind >= kResourceKindCount || !Forms()[size_t(kind)].write) return nullptr;
  return &Forms()[size_t(kind)];
}

}  // namespace zr::forms
