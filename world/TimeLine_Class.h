// Time lines: moments (step numbers) with action lists that an instance plays
// at its own speed, and the time line table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Event_Class.h"

namespace zr {

struct RawResource;

// One moment of a time line as its record lists it. The event is the time
// line's own (writing) or `owned` (reading).
struct RMoment {
  int32_t step = 0;
  CEvent* event = nullptr;
  std::unique_ptr<CEvent> owned;
};

class CTimeLine {
 public:
  static constexpr int32_t kVersion = 500;

  CTimeLine();
  ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Frees all moments.
  void Clear();
  // Clears, then reads the record. Moments are kept sorted by step; a step
  // met twice gets the actions of both entries. False for another version, a
  // bad event record or a short record.
  bool LoadFromStream(CStream& s, const RActionLoad& load = {});
  void SaveToStream(CStream& s) const;
  // The fields of the record and of its project form (Record_Fields.h):
  // the moments, in the project each {"step", "actions"} with the actions'
  // files under base + "/stepN". Moments read are sorted by step; a step met
  // twice gets the actions of both entries.
  template <class V>
  void Fields(V& v) {
    v.Fixed(kVersion);
    std::vector<RMoment> moments;
    if constexpr (!V::kReading) moments = Moments();
    v.List("moments", moments, {.min_bytes = 3 * 4, .negative_is_none = true}, [](auto& v, RMoment& m, size_t) {
      v.Needs("step", "a moment needs a \"step\"");
      v.Int("step", m.step);
      if (!m.event) {
        m.owned = std::make_unique<CEvent>();
        m.event = m.owned.get();
      }
      v.Under([&m] { return "/step" + std::to_string(m.step); }, [&] { m.event->Fields(v); });
    });
    if constexpr (V::kReading) SetMoments(std::move(moments));
  }
  // The moments in order, as views on the time line's events.
  std::vector<RMoment> Moments() const;
  // Replaces the moments by those read (their events are taken over).
  void SetMoments(std::vector<RMoment> moments);

  // The moment with exactly that step, or -1.
  int32_t Find(int32_t step) const;
  // -1 without moments; else the first moment whose step is at least
  // `position`, or s_count when all are smaller.
  int32_t FindLarger(double position) const;
  // -1 without moments or when the first step is above `position`; else the
  // last moment whose step is at most `position`.
  int32_t FindSmaller(double position) const;
  // The moment of `step`, made at its sorted place when missing.
  CEvent* AddMoment(int32_t step);
  void DeleteMoment(int32_t step);

  // Moment i is (s_step[i], s_event[i]), ascending by step, no step twice.
  std::vector<std::unique_ptr<CEvent>> s_event;
  std::vector<int32_t> s_step;
  int32_t s_count = 0;
};

// The time line table.
int32_t TimeLineCount();
bool TimeLineExists(int32_t index);
CTimeLine* GetTimeLine(int32_t index);
int32_t FindTimeLine(std::string_view name);
// The name, or "<undefined>" for an index that is not valid.
std::string TimeLineName(int32_t index);
void ClearTimeLines();
int32_t AddTimeLine(std::string name, std::unique_ptr<CTimeLine> timeline);

bool LoadTimeLines(const std::vector<RawResource>& chunk, const RActionLoad& load);
RawResource MakeTimeLineResource(std::string name, const CTimeLine& timeline);

// Changes at run time; each returns the message to report, or "".
int32_t TimeLineAdd();  // "__newtimeline" + index
std::string TimeLineDelete(int32_t index);

}  // namespace zr
