#include "Sound_Media.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <vector>

#include "Sound_Engine.h"
#include "platform/Audio.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"

namespace zr {

namespace audio = platform::audio;

namespace {

// Media files larger than this are not opened.
constexpr uint64_t kMaxMediaFile = uint64_t(512) << 20;

// An open media file.
struct Device {
  int32_t clip = -1;
  int32_t path = -1;
  int64_t length = 0;  // milliseconds
  int64_t seek = 0;    // where the next play starts
  bool loop = false;
};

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
  audio::FreeClip(d.clip);
  audio::FreePath(d.path);
}

// "open NAME [type T] [alias A] [shareable] [wait] [notify]"
std::string Open(const std::vector<std::string>& w) {
  if (w.size() < 2) return {};
  const std::string& name = w[1];
  std::string alias = Lower(name);
  for (size_t i = 2; i < w.size(); ++i) {
    const std::string k = Lower(w[i]);
    if ((k == "alias" || k == "type") && i + 1 < w.size()) {
      if (k == "alias") alias = Lower(w[i + 1]);
      ++i;
    }
  }
  // No CD drive is driven: the CD device does not open.
  if (Lower(name) == "cdaudio" || Devices().count(alias)) return {};
  const std::string file = SoundFilePath(name);
  if (!FileExists(file) || !SoundEngineStart()) return {};
  CStream data;
  if (!data.LoadFromFile(file, nullptr, kMaxMediaFile)) return {};
  Device d;
  d.clip = audio::LoadClip(std::span<const uint8_t>(data.Data(), data.Size()), false);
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
  const int64_t p = audio::PositionMilliseconds(d.clip);
  return p >= 0 ? p : d.seek;
}

// A number of a command; false when the word is not one.
bool Number(const std::string& word, int64_t& out) {
  if (word.empty() || word.size() > 12 || !std::all_of(word.begin(), word.end(), ::isdigit)) return false;
  out = std::stoll(word);
  return true;
}

std::string OnDevice(const std::string& verb, Device& d, const std::vector<std::string>& w) {
  auto has = [&](const char* word) {
    return std::any_of(w.begin() + 2, w.end(), [&](const std::string& x) { return Lower(x) == word; });
  };
  auto after = [&](const char* word) -> std::string {
    for (size_t i = 2; i + 1 < w.size(); ++i)
      if (Lower(w[i]) == word) return w[i + 1];
    return {};
  };
  if (verb == "play") {
    int64_t from = 0;
    if (Number(after("from"), from)) d.seek = from;
    d.loop = has("repeat");
    audio::Stop(d.clip);
    audio::Play(d.clip, d.path, d.loop, false, d.seek);
    d.seek = 0;
    return {};
  }
  if (verb == "stop") {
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
    const int32_t att = volume == 0 ? -10000 : int32_t(std::lround(2000.0 * std::log10(double(volume) / 1000.0)));
    audio::SetPathVolume(d.path, att, 0);
    return {};
  }
  return {};
}

}  // namespace

std::string MediaCommand(std::string_view command) {
  const std::vector<std::string> w = Words(command);
  if (w.empty()) return {};
  const std::string verb = Lower(w[0]);
  if (verb == "open") return Open(w);
  if (w.size() < 2) return {};
  const std::string alias = Lower(w[1]);
  if (verb == "close") {
    if (alias == "all") {
      MediaCloseAll();
    } else if (auto it = Devices().find(alias); it != Devices().end()) {
      Close(it->second);
      Devices().erase(it);
    }
    return {};
  }
  auto it = Devices().find(alias);
  if (it == Devices().end()) return {};
  return OnDevice(verb, it->second, w);
}

void MediaCloseAll() {
  for (auto& [alias, d] : Devices()) Close(d);
  Devices().clear();
}

namespace {
MediaSender g_sender = nullptr;
}  // namespace

void SetMediaSender(MediaSender sender) { g_sender = sender; }

std::string SendMedia(std::string_view command, size_t buffer) {
  std::string answer = g_sender ? g_sender(command) : MediaCommand(command);
  if (answer.size() >= buffer) answer.resize(buffer - 1);
  return answer;
}

bool CdPresent() {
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
