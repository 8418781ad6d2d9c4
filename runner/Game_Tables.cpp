/*
 * Keeps a process-wide list of reset callbacks that GameTable constructors fill. ResetGameTables
 * and GameTableNames each walk a copy stably sorted by stage, so tables within a stage keep their
 * registration order.
 */
#include "Game_Tables.h"

#include <algorithm>

namespace zr {

namespace {

struct Entry {
  const char* name;
  ResetStage stage;
  TTableReset reset;
  void (*reset_table)(void*);
  void* table;

  // The constructors set exactly one of `reset` and `reset_table`.
  void Run() const {
    if (reset) reset();
    else reset_table(table);
  }
};

// A function-local static exists before the first registration, whatever order static initialisers
// run in.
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
  Entries().push_back({name, stage, reset, nullptr, nullptr});
}

GameTable::GameTable(const char* name, ResetStage stage, void (*reset)(void* table), void* table) {
  Entries().push_back({name, stage, nullptr, reset, table});
}

void ResetGameTables() {
  for (const Entry& e : InResetOrder()) e.Run();
}

std::vector<std::string> GameTableNames() {
  std::vector<std::string> names;
  for (const Entry& e : InResetOrder()) names.emplace_back(e.name);
  return names;
}

}  // namespace zr
