/*
 * Stores a time line as two parallel vectors, with steps ascending and unique and one owned event
 * per step, and s_count kept equal to their size. Reading goes through Fields into SetMoments,
 * which sorts and merges repeated steps; LoadFromStream then resolves every action. Lookups use
 * binary search and depend on that order, which AddMoment and DeleteMoment preserve. The time
 * lines live in a resource table, and a deleted one is passed to Retire.
 */
#include "TimeLine_Class.h"
#include "World_Retire.h"

#include <algorithm>

#include "runner/GameFile.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"

namespace zr {

CTimeLine::CTimeLine() = default;
CTimeLine::~CTimeLine() = default;

void CTimeLine::Clear() {
  s_event.clear();
  s_step.clear();
  s_count = 0;
}

bool CTimeLine::LoadFromStream(CStream& s, const RActionLoad& load) {
  Clear();
  // Clearing again on failure leaves no half-read moments behind.
  if (!fields::ReadFields(s, *this)) {
    Clear();
    return false;
  }
  // Actions are resolved only after every field has been read.
  for (auto& e : s_event)
    for (auto& a : e->e_actions) a->Resolve(load);
  return true;
}

void CTimeLine::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

std::vector<RMoment> CTimeLine::Moments() const {
  // The views are non-owning; `owned` stays empty.
  std::vector<RMoment> moments(static_cast<size_t>(s_count));
  for (int32_t i = 0; i < s_count; ++i) {
    moments[size_t(i)].step = s_step[size_t(i)];
    moments[size_t(i)].event = s_event[size_t(i)].get();
  }
  return moments;
}

void CTimeLine::SetMoments(std::vector<RMoment> moments) {
  Clear();
  // Sorted once (not by insertion, which is quadratic on a reversed list);
  // entries of one step join in the order they were read.
  std::stable_sort(moments.begin(), moments.end(), [](const RMoment& a, const RMoment& b) { return a.step < b.step; });
  for (RMoment& m : moments) {
    if (!s_step.empty() && s_step.back() == m.step) {
      for (auto& a : m.owned->e_actions) s_event.back()->AddAction(std::move(*a));
    } else {
      s_step.push_back(m.step);
      s_event.push_back(std::move(m.owned));
    }
  }
  s_count = int32_t(s_step.size());
}

int32_t CTimeLine::Find(int32_t step) const {
  auto it = std::lower_bound(s_step.begin(), s_step.end(), step);
  return it != s_step.end() && *it == step ? int32_t(it - s_step.begin()) : -1;
}

// For steps {0,10,20}: position 10 gives 1, 15 gives 2, and 25 gives 3, which equals s_count.
int32_t CTimeLine::FindLarger(double position) const {
  if (s_count == 0) return -1;
  auto it =
      std::lower_bound(s_step.begin(), s_step.end(), position, [](int32_t step, double p) { return double(step) < p; });
  return int32_t(it - s_step.begin());
}

// For steps {0,10,20}: position 10 gives 1, 15 gives 1, and -1 gives -1.
int32_t CTimeLine::FindSmaller(double position) const {
  if (s_count == 0) return -1;
  auto it =
      std::upper_bound(s_step.begin(), s_step.end(), position, [](double p, int32_t step) { return p < double(step); });
  return int32_t(it - s_step.begin()) - 1;  // -1 when the first step is above
}

CEvent* CTimeLine::AddMoment(int32_t step) {
  auto it = std::lower_bound(s_step.begin(), s_step.end(), step);
  const size_t i = size_t(it - s_step.begin());
  // A step that already exists returns its event unchanged; a new step is inserted at its sorted
  // place in both vectors.
  if (it == s_step.end() || *it != step) {
    s_step.insert(it, step);
    s_event.insert(s_event.begin() + ptrdiff_t(i), std::make_unique<CEvent>());
    s_count = int32_t(s_step.size());
  }
  return s_event[i].get();
}

void CTimeLine::DeleteMoment(int32_t step) {
  const int32_t i = Find(step);
  if (i < 0) return;
  s_step.erase(s_step.begin() + i);
  s_event.erase(s_event.begin() + i);
  s_count = int32_t(s_step.size());
}

// ---- The table ----------------------------------------------------------------

namespace {
// The table is built on first use; the global below forces that use at start-up.
ResourceTable<CTimeLine>& Lines() {
  static ResourceTable<CTimeLine> t("time lines", ResetStage::Resources);
  return t;
}
const ResourceTable<CTimeLine>& kTimeLinesTable = Lines();  // made, and so registered, at start-up
}  // namespace

int32_t TimeLineCount() { return Lines().Count(); }
bool TimeLineExists(int32_t index) { return Lines().Exists(index); }
CTimeLine* GetTimeLine(int32_t index) { return Lines().Get(index); }
int32_t FindTimeLine(std::string_view name) { return Lines().Find(name); }
std::string TimeLineName(int32_t index) { return Lines().Name(index); }
void ClearTimeLines() { Lines().Clear(); }

int32_t AddTimeLine(std::string name, std::unique_ptr<CTimeLine> timeline) {
  return Lines().Add(std::move(name), std::move(timeline));
}

bool LoadTimeLines(const std::vector<RawResource>& chunk, const RActionLoad& load) {
  return Lines().Load(chunk, kTimeLines, [&load](CStream& s, CTimeLine& t) { return t.LoadFromStream(s, load); });
}

RawResource MakeTimeLineResource(std::string name, const CTimeLine& timeline) {
  CStream s;
  timeline.SaveToStream(s);
  return RawResource::Make(kTimeLines, std::move(name), s.Buffer());
}

int32_t TimeLineAdd() {
  return Lines().AddNamed("__newtimeline", std::make_unique<CTimeLine>());
}

std::string TimeLineDelete(int32_t index) {
  if (!TimeLineExists(index)) return "Trying to delete non-existing timeline.";
  // The time line is taken out of the table and handed to Retire instead of being deleted here.
  Retire(std::shared_ptr<CTimeLine>(Lines().Take(index)));
  return {};
}

}  // namespace zr
