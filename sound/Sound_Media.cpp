/*
 * Interprets text media commands such as "open NAME alias A", "play A from N" or "status A mode"
 * and answers them as text. MediaCommand splits a command into words, takes the verb and the
 * alias, and dispatches on them. Files opened with open become Devices keyed by their lowercased
 * alias, each with its own clip and path in the audio library. The alias of the single CD device
 * goes to OnCd, which drives the platform CD drive. Unknown verbs, aliases or words give an empty
 * answer. Times are milliseconds for files; for the CD they are disc frames shown as msf, tmsf or
 * milliseconds. SendMedia goes through an installed sender if there is one and cuts answers to a
 * buffer size.
 */
#include "Sound_Media.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "Sound_Class.h"
#include "Sound_Engine.h"
#include "platform/Audio.h"
#include "platform/CdDrive.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"

namespace zr {

namespace audio = platform::audio;
namespace cd = platform::cd;

namespace {

// An open media file.
struct Device {
  int32_t clip = -1;
  int32_t path = -1;
  int64_t length = 0;  // milliseconds
  int64_t seek = 0;    // where the next play starts
  bool loop = false;
};

// Keys are lowercased aliases; the map is allocated once and never deleted.
std::map<std::string, Device>& Devices() {
  static auto* d = new std::map<std::string, Device>;
  return *d;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Words separated by blanks; a word in double quotes may hold blanks.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::string w;
    // A quoted word loses its quotes, and an unclosed quote takes the rest of the text. For
    // example, open "my song.wav" alias s gives four words.
    if (text[i] == '"') {
      const size_t end = text.find('"', i + 1);
      w = std::string(text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) w += text[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

void Close(Device& d) {
  // Does not remove the device from the map; callers erase it themselves.
  audio::FreeClip(d.clip);
  audio::FreePath(d.path);
}

// The CD device: the drive, open while the device is, under one alias.
enum class TimeFormat { kMsf, kTmsf, kMilliseconds };
struct CdDevice {
  cd::Drive drive;
  std::string alias;  // "" while the device is closed
  TimeFormat format = TimeFormat::kMsf;
  // Where a play without "from" starts while the disc is stopped (-1: at
  // the first track).
  int32_t held = -1;
};

CdDevice& Cd() {
  static auto* c = new CdDevice;
  return *c;
}

std::string OpenCd(const std::string& alias) {
  CdDevice& c = Cd();
  // A second open while the CD is open, or a failed drive open, answers empty and changes nothing.
  if (!c.alias.empty()) return {};
  if (!c.drive.Open()) return {};
  c.alias = alias;
  // Each open starts in msf with no held position.
  c.format = TimeFormat::kMsf;
  c.held = -1;
  return {};
}

void CloseCd() {
  Cd().drive.Close();
  // Clearing the alias marks the device closed, so later commands under that alias go to the file
  // devices.
  Cd().alias.clear();
}

// "open NAME [type T] [alias A] [shareable] [wait] [notify]"
std::string Open(const std::vector<std::string>& w) {
  // "open" with no name is ignored.
  if (w.size() < 2) return {};
  const std::string& name = w[1];
  // Without an alias keyword, the lowercased name serves as the alias.
  std::string alias = Lower(name);
  std::string type;
  for (size_t i = 2; i < w.size(); ++i) {
    const std::string k = Lower(w[i]);
    if ((k == "alias" || k == "type") && i + 1 < w.size()) {
      (k == "alias" ? alias : type) = Lower(w[i + 1]);
      ++i;
    }
  }
  // An alias already in use, by a file or by the CD, is not opened again.
  if (Devices().count(alias) || alias == Cd().alias) return {};
  // The CD is chosen either by the name cdaudio or by the type cdaudio.
  if (Lower(name) == "cdaudio" || type == "cdaudio") return OpenCd(alias);
  const std::string file = SoundFilePath(name);
  // Opening a file starts the engine; without a sound device nothing is opened.
  if (!FileExists(file) || !SoundEngineStart()) return {};
  CStream data;
  if (!data.LoadFromFile(file, nullptr, CSound::kMaxSoundFile)) return {};
  Device d;
  d.clip = audio::LoadClip(std::span<const uint8_t>(data.Data(), data.Size()), false);
  // Data the library cannot decode opens nothing, and no path is created for it.
  if (d.clip < 0) return {};
  d.path = audio::CreatePath(false);
  d.length = audio::ClipMilliseconds(d.clip);
  Devices()[alias] = d;
  return {};
}

std::string Mode(const Device& d) {
  if (audio::IsPaused(d.clip)) return "paused";
  return audio::IsPlaying(d.clip) ? "playing" : "stopped";
}

int64_t Position(const Device& d) {
  // When the library gives a negative position, the seek point is reported instead, for example
  // after a seek has stopped the clip.
  const int64_t p = audio::PositionMilliseconds(d.clip);
  return p >= 0 ? p : d.seek;
}

// A number of a command; false when the word is not one.
bool Number(const std::string& word, int64_t& out) {
  // Accepts at most 12 decimal digits, so stoll cannot overflow; signs, blanks and empty words are
  // not numbers.
  if (word.empty() || word.size() > 12 || !std::all_of(word.begin(), word.end(), ::isdigit)) return false;
  out = std::stoll(word);
  return true;
}

std::string OnDevice(const std::string& verb, Device& d, const std::vector<std::string>& w) {
  auto has = [&](const char* word) {
    // Flags are searched from the third word on, past the verb and the alias.
    return std::any_of(w.begin() + 2, w.end(), [&](const std::string& x) { return Lower(x) == word; });
  };
  auto after = [&](const char* word) -> std::string {
    for (size_t i = 2; i + 1 < w.size(); ++i)
      if (Lower(w[i]) == word) return w[i + 1];
    return {};
  };
  if (verb == "play") {
    // "from N" sets the start in milliseconds. Without it, play starts at the last seek point,
    // which then returns to 0.
    int64_t from = 0;
    if (Number(after("from"), from)) d.seek = from;
    d.loop = has("repeat");
    // Stopping first makes a clip that is already playing start over.
    audio::Stop(d.clip);
    audio::Play(d.clip, d.path, d.loop, false, d.seek);
    d.seek = 0;
    return {};
  }
  if (verb == "stop") {
    // Stop also rewinds, so a later play starts at 0.
    d.seek = 0;
    audio::Stop(d.clip);
    return {};
  }
  if (verb == "pause") {
    audio::Pause(d.clip, true);
    return {};
  }
  if (verb == "resume") {
    audio::Pause(d.clip, false);
    return {};
  }
  if (verb == "seek") {
    const std::string to = Lower(after("to"));
    int64_t at = 0;
    if (to == "start")
      d.seek = 0;
    else if (to == "end")
      d.seek = d.length;
    else if (Number(to, at))
      d.seek = std::min(at, d.length);
    else
      return {};
    // Seek stops the clip, and the new position takes effect on the next play.
    audio::Stop(d.clip);
    return {};
  }
  if (verb == "status" && w.size() >= 3) {
    std::string what;
    for (size_t i = 2; i < w.size(); ++i)
      if (Lower(w[i]) != "wait" && Lower(w[i]) != "notify") what += (what.empty() ? "" : " ") + Lower(w[i]);
    if (what == "mode") return Mode(d);
    if (what == "length") return std::to_string(d.length);
    if (what == "position") return std::to_string(Position(d));
    if (what == "ready" || what == "media present") return "true";
    if (what == "time format") return "milliseconds";
    if (what == "number of tracks") return "1";
    return {};
  }
  // "set ... time format": milliseconds is the only time format of a media file.
  if (verb == "setaudio") {
    int64_t volume = 0;
    if (!Number(after("to"), volume)) return {};
    volume = std::clamp<int64_t>(volume, 0, 1000);
    // Maps 0..1000 to hundredths of a decibel: 1000 gives 0, 100 gives 2000 * log10(0.1) = -2000,
    // and 0 gives -10000.
    const int32_t att = volume == 0 ? -10000 : int32_t(std::lround(2000.0 * std::log10(double(volume) / 1000.0)));
    audio::SetPathVolume(d.path, att, 0);
    return {};
  }
  // Any other verb, including set, answers empty.
  return {};
}

// A position on the disc and the track it lies in; a frame before the first
// track lies in the first.
size_t TrackAt(const cd::Toc& toc, int32_t frame) {
  size_t i = 0;
  while (i + 1 < toc.tracks.size() && toc.tracks[i + 1].start <= frame) ++i;
  return i;
}

std::string TwoDigits(std::initializer_list<int32_t> parts) {
  std::string out;
  for (int32_t p : parts) {
    char buf[16];
    // Each part is padded to two digits and the parts are joined by colons.
    std::snprintf(buf, sizeof buf, "%02d", int(p));
    out += (out.empty() ? "" : ":") + std::string(buf);
  }
  return out;
}

std::string Msf(int32_t frames) {
  // The three parts are minutes, seconds within the minute, and frames within the second.
  return TwoDigits(
      {frames / (60 * cd::kFramesPerSecond), frames / cd::kFramesPerSecond % 60, frames % cd::kFramesPerSecond});
}

// Rounds down; int64 keeps frames * 1000 from overflowing.
int64_t Milliseconds(int32_t frames) { return int64_t(frames) * 1000 / cd::kFramesPerSecond; }

// A position in the time format: tmsf is the track and the time into it
// ("TT:MM:SS:FF"); msf and milliseconds are addresses on the disc.
std::string PositionText(const CdDevice& c, const cd::Toc& toc, int32_t frame) {
  switch (c.format) {
    case TimeFormat::kTmsf: {
      const size_t i = TrackAt(toc, frame);
      // A frame before the first track's start counts as 0 into that track.
      const int32_t in = std::max(0, frame - toc.tracks[i].start);
      return TwoDigits({toc.tracks[i].number, in / (60 * cd::kFramesPerSecond), in / cd::kFramesPerSecond % 60,
                        in % cd::kFramesPerSecond});
    }
    case TimeFormat::kMsf: return Msf(frame);
    case TimeFormat::kMilliseconds: return std::to_string(Milliseconds(frame));
  }
  return {};
}

// A length: minutes, seconds and frames in tmsf and msf.
std::string LengthText(const CdDevice& c, int32_t frames) {
  return c.format == TimeFormat::kMilliseconds ? std::to_string(Milliseconds(frames)) : Msf(frames);
}

// Reads "A[:B[:C[:D]]]" into up to `most` numbers; false for anything else.
bool Parts(const std::string& text, size_t most, std::vector<int32_t>& out) {
  out.clear();
  size_t i = 0;
  while (true) {
    const size_t end = std::min(text.find(':', i), text.size());
    int64_t n = 0;
    // Each part may have at most 6 digits; an empty part, as in 1::2 or a trailing colon, fails.
    if (end - i > 6 || !Number(text.substr(i, end - i), n)) return false;
    out.push_back(int32_t(n));
    // More parts than `most` fails, for example 1:2:3:4 in msf.
    if (out.size() > most) return false;
    if (end == text.size()) return true;
    i = end + 1;
  }
}

// A position of a command in the time format as a frame of the disc; false
// for a text that is none or lies off the disc.
bool ParsePosition(const CdDevice& c, const cd::Toc& toc, const std::string& text, int32_t& frame) {
  std::vector<int32_t> p;
  int64_t at = 0;
  switch (c.format) {
    case TimeFormat::kMilliseconds:
      if (!Number(text, at) || at > Milliseconds(toc.lead_out)) return false;
      // Milliseconds become frames, rounding down.
      at = at * cd::kFramesPerSecond / 1000;
      break;
    case TimeFormat::kMsf:
      if (!Parts(text, 3, p)) return false;
      // Missing parts count as 0, so "3" in msf means minute 3.
      p.resize(3, 0);
      if (p[1] >= 60 || p[2] >= cd::kFramesPerSecond) return false;
      at = cd::FrameOf(p[0], p[1], p[2]);
      break;
    case TimeFormat::kTmsf: {
      if (!Parts(text, 4, p)) return false;
      p.resize(4, 0);
      const auto t =
          std::find_if(toc.tracks.begin(), toc.tracks.end(), [&](const cd::Track& x) { return x.number == p[0]; });
      if (t == toc.tracks.end() || p[2] >= 60 || p[3] >= cd::kFramesPerSecond) return false;
      at = int64_t(t->start) + cd::FrameOf(p[1], p[2], p[3]);
      break;
    }
  }
  // In every format the result must lie at or before the lead-out.
  if (at > toc.lead_out) return false;
  frame = int32_t(at);
  return true;
}

// The disc's table of contents; false without a disc with audio on it.
bool AudioDisc(CdDevice& c, cd::Toc& toc) {
  // A disc with only data tracks counts as no disc.
  return c.drive.ReadToc(toc) &&
         std::any_of(toc.tracks.begin(), toc.tracks.end(), [](const cd::Track& t) { return t.audio; });
}

int32_t Current(CdDevice& c, const cd::Toc& toc, const cd::PlayStatus& s, bool known) {
  // Uses the drive's own frame while playing or paused; otherwise the held seek point, or else the
  // first track's start.
  if (known && (s.state == cd::PlayState::kPlaying || s.state == cd::PlayState::kPaused)) return s.frame;
  return c.held >= 0 ? c.held : toc.tracks.front().start;
}

std::string OnCd(CdDevice& c, const std::string& verb, const std::vector<std::string>& words) {
  // The words after the alias, without the flags that change nothing here.
  std::vector<std::string> w;
  // These words are lowercased and leave out the verb and the alias, so index 0 is the first word
  // after the alias.
  for (size_t i = 2; i < words.size(); ++i) {
    std::string x = Lower(words[i]);
    if (x != "wait" && x != "notify") w.push_back(std::move(x));
  }
  auto joined = [&](size_t count) {
    std::string s;
    for (size_t i = 0; i < std::min(count, w.size()); ++i) s += (s.empty() ? "" : " ") + w[i];
    return s;
  };
  auto after = [&](const char* word) -> const std::string* {
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == word) return &w[i + 1];
    return nullptr;
  };

  if (verb == "set") {
    const std::string what = joined(w.size());
    if (what == "time format tmsf")
      c.format = TimeFormat::kTmsf;
    else if (what == "time format msf")
      c.format = TimeFormat::kMsf;
    else if (what == "time format milliseconds" || what == "time format ms")
      c.format = TimeFormat::kMilliseconds;
    else if (what == "door open") {
      c.drive.Stop();
      c.drive.Eject();
      c.held = -1;
    } else if (what == "door closed") {
      c.drive.CloseTray();
      c.held = -1;
    }
    return {};
  }
  if (verb == "status" && !w.empty()) {
    const std::string what = joined(w.size());
    if (what == "time format")
      return c.format == TimeFormat::kTmsf ? "tmsf" : c.format == TimeFormat::kMsf ? "msf" : "milliseconds";
    cd::Toc toc;
    // The table of contents is read for every status query except time format.
    const bool disc = AudioDisc(c, toc);
    if (what == "media present" || what == "ready") return disc ? "true" : "false";
    cd::PlayStatus s;
    // known stays false without a disc, so mode then answers "not ready".
    const bool known = disc && c.drive.Status(s);
    if (what == "mode") {
      if (!known) return "not ready";
      return s.state == cd::PlayState::kPlaying ? "playing" : s.state == cd::PlayState::kPaused ? "paused" : "stopped";
    }
    // Without an audio disc, the remaining queries answer empty.
    if (!disc) return {};
    if (what == "number of tracks") return std::to_string(toc.tracks.size());
    if (what == "position") return PositionText(c, toc, Current(c, toc, s, known));
    if (what == "current track") return std::to_string(toc.tracks[TrackAt(toc, Current(c, toc, s, known))].number);
    // The length of the whole disc, from the first track's start to the lead-out.
    if (what == "length") return LengthText(c, toc.lead_out - toc.tracks.front().start);
    if (what == "start position") return PositionText(c, toc, toc.tracks.front().start);
    // "... track N"
    int64_t n = 0;
    // For example, "status cd length track 2" gives the head "length" and n = 2, and the track is
    // found by its number.
    if (w.size() >= 3 && w[w.size() - 2] == "track" && Number(w.back(), n)) {
      const auto t =
          std::find_if(toc.tracks.begin(), toc.tracks.end(), [&](const cd::Track& x) { return x.number == n; });
      if (t == toc.tracks.end()) return {};
      const size_t i = size_t(t - toc.tracks.begin());
      const std::string head = joined(w.size() - 2);
      if (head == "length") return LengthText(c, toc.Length(i));
      if (head == "position") return PositionText(c, toc, t->start);
      if (head == "type") return t->audio ? "audio" : "other";
    }
    return {};
  }
  if (verb == "stop") {
    c.drive.Stop();
    c.held = -1;
    return {};
  }
  if (verb == "pause") {
    cd::PlayStatus s;
    // Pause acts only on a playing disc.
    if (c.drive.Status(s) && s.state == cd::PlayState::kPlaying) c.drive.Pause();
    return {};
  }
  if (verb == "resume") {
    cd::PlayStatus s;
    // Resume acts only on a paused disc.
    if (c.drive.Status(s) && s.state == cd::PlayState::kPaused) c.drive.Resume();
    return {};
  }
  if (verb == "seek") {
    cd::Toc toc;
    const std::string* to = after("to");
    if (!to || !AudioDisc(c, toc)) return {};
    int32_t frame = 0;
    if (*to == "start")
      frame = toc.tracks.front().start;
    else if (*to == "end")
      frame = toc.lead_out;
    else if (!ParsePosition(c, toc, *to, frame))
      return {};
    c.drive.Stop();
    // The held point is set no earlier than the first track; seek stops play, and the next play
    // without from starts at the held point.
    c.held = std::max(frame, toc.tracks.front().start);
    return {};
  }
  if (verb == "play") {
    cd::Toc toc;
    if (!AudioDisc(c, toc)) return {};
    cd::PlayStatus s;
    const bool known = c.drive.Status(s);
    const std::string* from_text = after("from");
    const std::string* to_text = after("to");
    // A paused play goes on where it stopped.
    if (!from_text && !to_text && known && s.state == cd::PlayState::kPaused) {
      c.drive.Resume();
      return {};
    }
    // The start is the from position if given, otherwise the current or held position, and it is
    // raised to at least the first track's start.
    int32_t from = Current(c, toc, s, known);
    if (from_text && !ParsePosition(c, toc, *from_text, from)) return {};
    from = std::max(from, toc.tracks.front().start);
    const size_t i = TrackAt(toc, from);
    // Play never starts on a data track.
    if (!toc.tracks[i].audio) return {};
    // Without "to": up to the end of the audio, where a data track begins.
    int32_t to = toc.lead_out;
    for (size_t j = i + 1; j < toc.tracks.size(); ++j)
      if (!toc.tracks[j].audio) {
        to = toc.tracks[j].start;
        break;
      }
    if (to_text && !ParsePosition(c, toc, *to_text, to)) return {};
    // An empty or reversed range plays nothing.
    if (to <= from) return {};
    // A held seek point is used only once, by a play that succeeds.
    if (c.drive.Play(from, to)) c.held = -1;
    return {};
  }
  return {};
}

}  // namespace

std::string MediaCommand(std::string_view command) {
  const std::vector<std::string> w = Words(command);
  if (w.empty()) return {};
  const std::string verb = Lower(w[0]);
  // open needs no alias lookup, so it is handled before the check for a second word.
  if (verb == "open") return Open(w);
  if (w.size() < 2) return {};
  const std::string alias = Lower(w[1]);
  if (verb == "close") {
    // "close all" closes every file device and the CD.
    if (alias == "all") {
      MediaCloseAll();
    } else if (alias == Cd().alias) {
      CloseCd();
    } else if (auto it = Devices().find(alias); it != Devices().end()) {
      Close(it->second);
      Devices().erase(it);
    }
    return {};
  }
  // The CD alias is checked first; no file device can share it, because open refuses an alias
  // already in use.
  if (!Cd().alias.empty() && alias == Cd().alias) return OnCd(Cd(), verb, w);
  auto it = Devices().find(alias);
  if (it == Devices().end()) return {};
  return OnDevice(verb, it->second, w);
}

void MediaCloseAll() {
  for (auto& [alias, d] : Devices()) Close(d);
  Devices().clear();
  CloseCd();
}

namespace {
MediaSender g_sender = nullptr;
}  // namespace

void SetMediaSender(MediaSender sender) { g_sender = sender; }

std::string SendMedia(std::string_view command, size_t buffer) {
  // An installed sender replaces the local interpreter completely.
  std::string answer = g_sender ? g_sender(command) : MediaCommand(command);
  // Answers are cut to buffer - 1 characters, the amount a C buffer holds with its terminator;
  // buffer is expected to be at least 1.
  if (answer.size() >= buffer) answer.resize(buffer - 1);
  return answer;
}

bool CdPresent() {
  // Opening an already open CD answers empty and changes nothing, so this can be called
  // repeatedly.
  SendMedia("open cdaudio", kCdBuffer);
  return SendMedia("status cdaudio media present", kCdBuffer) == "true";
}

int64_t AnswerNumber(std::string_view answer) {
  int64_t n = 0;
  for (char c : answer)
    if (c >= '0' && c <= '9' && n < INT64_MAX / 10 - 10) n = n * 10 + (c - '0');
  return n;
}

}  // namespace zr
