#include "Game_Tables.h"

#include <algorithm>

namespace zr {

namespace {

struct Entry {
  const char* name;
  ResetStage stage;
  TTableReset reset;
};

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

std::vector<Entry> InResetOrder() {
  std::vector<Entry> order = Entries();
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.stage < b.stage; });
  return order;
}

}  // namespace

GameTable::GameTable(const char* name, ResetStage stage, TTableReset reset) {
  Entries().push_back({name, stage, reset});
}

void ResetGameTables() {
  for (const Entry& e : InResetOrder()) e.reset();
}

std::vector<std::string> GameTableNames() {
  std::vector<std::string> names;
  for (const Entry& e : InResetOrder()) names.emplace_back(e.name);
  return names;
}

}  // namespace zr
