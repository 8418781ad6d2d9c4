// ResourceTable<T>: the table of one resource kind (scripts, sprites, rooms
// ...). Slots by index, each holding the resource and its name; an empty
// (deleted) slot has no resource and an empty name. Indices never move: a
// deleted resource leaves its slot empty.
//
// A table made with a name registers itself with the game tables, so
// ResetGameTables empties it at its stage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GameFile.h"
#include "Game_Tables.h"

namespace zr {

// The name of an index that holds no resource.
inline const std::string kUndefinedResourceName = "<undefined>";

template <class T>
class ResourceTable {
 public:
  // A table of its own (tests, tools): not registered.
  ResourceTable() = default;
  // Registers the table: ResetGameTables empties it at `stage`, then runs
  // `also_on_reset` when given (what else the reset of this kind brings back).
  ResourceTable(const char* name, ResetStage stage, void (*also_on_reset)() = nullptr)
      : also_on_reset_(also_on_reset), registration_(std::in_place, name, stage, &ResetThunk, this) {}
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  int32_t Count() const { return int32_t(slots_.size()); }
  bool InRange(int32_t i) const { return i >= 0 && i < Count(); }
  bool Exists(int32_t i) const { return InRange(i) && slots_[size_t(i)].item != nullptr; }
  // The resource, or null for an index that holds none.
  T* Get(int32_t i) const { return Exists(i) ? slots_[size_t(i)].item.get() : nullptr; }
  // The name, or "<undefined>" for an index that holds no resource.
  const std::string& Name(int32_t i) const { return Exists(i) ? slots_[size_t(i)].name : kUndefinedResourceName; }
  // The first index holding a resource of exactly that name, or -1.
  int32_t Find(std::string_view name) const {
    if (index_dirty_) Reindex();
    auto it = first_.find(name);
    return it == first_.end() ? -1 : it->second;
  }

  // Empties the table.
  void Clear() {
    slots_.clear();
    Changed();
  }
  // Appends a slot (empty when `item` is null; its name is then dropped);
  // returns its index.
  int32_t Add(std::string name, std::unique_ptr<T> item) {
    slots_.push_back(Slot{item ? std::move(name) : std::string(), std::move(item)});
    Changed();
    return Count() - 1;
  }
  // Appends a resource named `prefix` + its index (the names of resources
  // made at run time); returns the index.
  int32_t AddNamed(std::string_view prefix, std::unique_ptr<T> item) {
    return Add(std::string(prefix) + std::to_string(Count()), std::move(item));
  }
  // Fills slot i, empty or not, with a resource (null: empties it). Nothing
  // happens outside the table.
  void Put(int32_t i, std::string name, std::unique_ptr<T> item) {
    if (!InRange(i)) return;
    Slot& s = slots_[size_t(i)];
    s.name = item ? std::move(name) : std::string();
    s.item = std::move(item);
    Changed();
  }
  // Empties slot i; false when it held no resource.
  bool Delete(int32_t i) { return Take(i) != nullptr; }
  // Empties slot i and hands its resource over (null when it held none).
  std::unique_ptr<T> Take(int32_t i) {
    if (!Exists(i)) return nullptr;
    Slot& s = slots_[size_t(i)];
    s.name.clear();
    Changed();
    return std::move(s.item);
  }
  // The resource at i, made new in an empty slot (whose name stays empty);
  // null outside the table.
  T* GetOrMake(int32_t i) {
    if (!InRange(i)) return nullptr;
    Slot& s = slots_[size_t(i)];
    if (!s.item) {
      s.item = std::make_unique<T>();
      Changed();
    }
    return s.item.get();
  }
  // Fills the table from a resource chunk of the game file, keeping every
  // index (empty ones included): read(stream, resource) reads one record of
  // `kind` into a new resource. False at the first record that cannot be
  // read; the table then holds the ones before it.
  template <class Read>
  bool Load(const std::vector<RawResource>& chunk, int kind, Read&& read) {
    Clear();
    std::vector<uint8_t> record;
    for (const RawResource& r : chunk) {
      if (!r.exists) {
        Add({}, nullptr);
        continue;
      }
      if (!r.ReadRecord(record, kind)) return false;
      auto item = std::make_unique<T>();
      CStream s = CStream::View(record.data(), record.size());
      if (!read(s, *item)) return false;
      Add(r.name, std::move(item));
    }
    return true;
  }
  // Calls f(index, resource) for every slot that holds one, in index order.
  template <class F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].item) f(int32_t(i), *slots_[i].item);
  }

 private:
  struct Slot {
    std::string name;
    std::unique_ptr<T> item;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  static void ResetThunk(void* table) {
    auto* t = static_cast<ResourceTable*>(table);
    t->Clear();
    if (t->also_on_reset_) t->also_on_reset_();
  }
  void Changed() { index_dirty_ = true; }
  // The lookup by name is rebuilt on the first Find after a change.
  void Reindex() const {
    first_.clear();
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].item) first_.emplace(slots_[i].name, int32_t(i));
    index_dirty_ = false;
  }

  std::vector<Slot> slots_;
  mutable std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> first_;
  mutable bool index_dirty_ = false;
  void (*also_on_reset_)() = nullptr;
  // Declared last: registered once the table is whole.
  std::optional<GameTable> registration_;
};

}  // namespace zr
