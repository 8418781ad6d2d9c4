// Records written by hand, byte by byte, so tests do not lean on the writers
// they check.
#pragma once

#include <string>
#include <vector>

#include "runner/Support_Stream.h"

namespace zr::testing {

// Fields appear in the order Write emits them.
struct ActionBytes {
  int32_t version = 440, libid = 1, id = 603, kind = 7;
  bool userelative = false, isquestion = false, useapplyto = true;
  int32_t exetype = 2;
  std::string function, code;
  int32_t argumentcount = 1;
  std::vector<int32_t> argtypes = {1, 0, 0, 0, 0, 0, 0, 0};
  int32_t who = -1;
  bool relative = false;
  std::vector<std::string> args = {"x = 1", "", "", "", "", "", "", ""};
  bool isnot = false;
  int32_t argtypecount = -100, argcount = -100;  // else the vectors' sizes

  void Write(CStream& s) const {
    s.WriteInteger(version);
    s.WriteInteger(libid);
    s.WriteInteger(id);
    s.WriteInteger(kind);
    s.WriteBoolean(userelative);
    s.WriteBoolean(isquestion);
    s.WriteBoolean(useapplyto);
    s.WriteInteger(exetype);
    s.WriteString(function);
    s.WriteString(code);
    s.WriteInteger(argumentcount);
    // The value -100 means "write the real size". Any other value lets a test write a count that
    // disagrees with the vector.
    s.WriteInteger(argtypecount != -100 ? argtypecount : int32_t(argtypes.size()));
    for (int32_t t : argtypes) s.WriteInteger(t);
    s.WriteInteger(who);
    s.WriteBoolean(relative);
    s.WriteInteger(argcount != -100 ? argcount : int32_t(args.size()));
    for (const auto& a : args) s.WriteString(a);
    s.WriteBoolean(isnot);
  }
};

// Event layout: version (400 unless given), action count, then each action.
inline void WriteEvent(CStream& s, const std::vector<ActionBytes>& actions, int32_t version = 400) {
  s.WriteInteger(version);
  s.WriteInteger(int32_t(actions.size()));
  for (const auto& a : actions) a.Write(s);
}

struct EventBytes {
  int32_t type, number;
  std::vector<ActionBytes> actions;
};

// An object record; events must be given in type order.
inline std::vector<uint8_t> ObjectRecord(const std::vector<EventBytes>& events, int32_t parent = -1,
                                         int32_t last_type = 11, int32_t version = 430) {
  CStream s;
  s.WriteInteger(version);
  s.WriteInteger(3);      // sprite
  s.WriteBoolean(true);   // solid
  s.WriteBoolean(false);  // visible
  s.WriteInteger(-7);     // depth
  s.WriteBoolean(true);   // persistent
  s.WriteInteger(parent);
  s.WriteInteger(5);  // mask
  s.WriteInteger(last_type);
  // Because k only moves forward, each event is written at most once. With types {2, 1}, type 2 is
  // written and type 1 is dropped; types above last_type are dropped too.
  size_t k = 0;
  for (int32_t type = 0; type <= last_type; ++type) {
    for (; k < events.size() && events[k].type == type; ++k) {
      s.WriteInteger(events[k].number);
      WriteEvent(s, events[k].actions);
    }
    // Closes every type from 0 to last_type, even a type with no events.
    s.WriteInteger(-1);
  }
  return s.Buffer();
}

// Gives the written bytes of any stream.
inline std::vector<uint8_t> Bytes(CStream& s) { return s.Buffer(); }

}  // namespace zr::testing
