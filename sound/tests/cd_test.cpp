// The cdaudio device of the media commands, and the CD functions over it,
// against a drive faked at the level of the kernel's CD requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/cdrom.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "code/tests/call_helpers.h"
#include "platform/CdDrive.h"
#include "sound/Function_Sound.h"
#include "sound/Sound_Media.h"

using namespace zr;
namespace cd = zr::platform::cd;
using zr::testing::Call;
using zr::testing::CallReal;
using zr::testing::R;

namespace {

using Range = std::pair<int32_t, int32_t>;  // frames [from, to)

// The descriptor FakeOpen returns for the drive's path; FakeIoctl and FakeClose recognise the
// drive only by this value.
constexpr int kFd = 42;
// The descriptor for `other`: it opens, but every request on it fails with ENOTTY, as a file that
// is no device would.
constexpr int kOtherFd = 43;

// A drive, and the disc in it: what it answers to each request, and what it
// was asked to do.
struct Fake {
  std::string path = "/dev/sr0";  // where the drive is ("": nowhere)
  std::string other;              // a path that opens but is no drive
  bool disc = true;
  bool refuse = false;  // every request fails, as a drive that has gone
  // A disc of three audio tracks: 3:00.00, 0:30.40 and 4:15.10.
  std::vector<std::pair<int32_t, bool>> tracks = {{150, true}, {13650, true}, {15940, true}};
  // Frame 35075 is 7:47.50; track 3 runs from 15940 to here, 19135 frames or 4:15.10.
  int32_t lead_out = 35075;
  // The audio status CDROMSUBCHNL reports; play, pause, resume, stop and eject change it.
  uint8_t status = CDROM_AUDIO_NO_STATUS;
  // Set to the start of each play, and moved by hand in tests to fake progress.
  int32_t at = 0;  // where the play is
  // Each CDROMPLAYMSF request as a [from, to) frame range, so tests can see exactly what was
  // played.
  std::vector<Range> plays;
  std::vector<std::pair<std::string, int>> opened;  // path, flags
  // Every request code, in order, including failed ones; tests count reads of the table or ejects
  // from it.
  std::vector<unsigned long> requests;
  // Descriptors open now; TearDown expects none left once all devices are closed.
  int open_fds = 0;
  bool changed = false;  // the disc changed since the drive was last asked
};
// The one drive every fake call reads and writes; SetUp resets it before each test.
Fake g;

int32_t Frame(const cdrom_msf0& a) { return cd::FrameOf(a.minute, a.second, a.frame); }
// The inverse of Frame at 75 frames a second and 4500 a minute: 35075 becomes 7:47:50.
cdrom_msf0 Msf(int32_t f) { return {uint8_t(f / 4500), uint8_t(f / 75 % 60), uint8_t(f % 75)}; }

int FakeOpen(const char* path, int flags) {
  // Every attempt is logged, including failed ones, so tests can check which paths were tried and
  // with which flags.
  g.opened.emplace_back(path, flags);
  if (g.other == path) {
    ++g.open_fds;
    return kOtherFd;
  }
  if (g.path != path) {
    errno = ENOENT;
    return -1;
  }
  ++g.open_fds;
  return kFd;
}

int Fail(int e) {
  errno = e;
  return -1;
}

int FakeIoctl(int fd, unsigned long request, void* arg) {
  g.requests.push_back(request);
  // These four requests answer even with no disc in, so the device can open and the door can be
  // worked on an empty drive.
  if (fd == kOtherFd) return Fail(ENOTTY);
  if (fd != kFd) return Fail(EBADF);
  if (g.refuse) return Fail(EIO);
  if (request == CDROM_GET_CAPABILITY) return CDC_PLAY_AUDIO | CDC_OPEN_TRAY | CDC_CLOSE_TRAY;
  if (request == CDROMEJECT) {
    g.disc = false;
    g.status = CDROM_AUDIO_NO_STATUS;
    return 0;
  }
  if (request == CDROMCLOSETRAY) return 0;
  if (request == CDROM_MEDIA_CHANGED) {
    // Only a query about the current slot is accepted, and the flag is cleared on reading, as a
    // drive reports a change once.
    if (reinterpret_cast<uintptr_t>(arg) != CDSL_CURRENT) return Fail(EINVAL);
    return std::exchange(g.changed, false) ? 1 : 0;
  }
  // Every request below needs a disc, as on a real drive with the tray empty.
  if (!g.disc) return Fail(ENOMEDIUM);
  switch (request) {
    case CDROMREADTOCHDR: {
      auto* h = static_cast<cdrom_tochdr*>(arg);
      h->cdth_trk0 = 1;
      h->cdth_trk1 = uint8_t(g.tracks.size());
      return 0;
    }
    case CDROMREADTOCENTRY: {
      auto* e = static_cast<cdrom_tocentry*>(arg);
      // Only MSF addresses are served, so the code under test has to ask in that format.
      if (e->cdte_format != CDROM_MSF) return Fail(EINVAL);
      if (e->cdte_track == CDROM_LEADOUT) {
        e->cdte_addr.msf = Msf(g.lead_out);
        e->cdte_ctrl = 0;
        return 0;
      }
      // Tracks are numbered from 1; 0 or a number past the last fails.
      if (e->cdte_track < 1 || e->cdte_track > g.tracks.size()) return Fail(EINVAL);
      const auto& t = g.tracks[e->cdte_track - 1];
      e->cdte_addr.msf = Msf(t.first);
      // A false second member marks a data track through the control bits.
      e->cdte_ctrl = t.second ? 0 : CDROM_DATA_TRACK;
      return 0;
    }
    case CDROMPLAYMSF: {
      const auto* m = static_cast<const cdrom_msf*>(arg);
      const Range r{Frame({m->cdmsf_min0, m->cdmsf_sec0, m->cdmsf_frame0}),
                    Frame({m->cdmsf_min1, m->cdmsf_sec1, m->cdmsf_frame1})};
      g.plays.push_back(r);
      g.status = CDROM_AUDIO_PLAY;
      // The position jumps to the start of the play; nothing advances it afterwards.
      g.at = r.first;
      return 0;
    }
    case CDROMSTOP: g.status = CDROM_AUDIO_NO_STATUS; return 0;
    case CDROMPAUSE:
      // Pausing needs a play under way and resuming needs a pause, so a stray pause or resume
      // fails here and the mode stays as it was.
      if (g.status != CDROM_AUDIO_PLAY) return Fail(EINVAL);
      g.status = CDROM_AUDIO_PAUSED;
      return 0;
    case CDROMRESUME:
      if (g.status != CDROM_AUDIO_PAUSED) return Fail(EINVAL);
      g.status = CDROM_AUDIO_PLAY;
      return 0;
    case CDROMSUBCHNL: {
      auto* s = static_cast<cdrom_subchnl*>(arg);
      if (s->cdsc_format != CDROM_MSF) return Fail(EINVAL);
      s->cdsc_audiostatus = g.status;
      s->cdsc_absaddr.msf = Msf(g.at);
      // The track is the last one whose start is at or before the position, or 1 when the position
      // is before every track.
      s->cdsc_trk = 1;
      for (size_t i = 0; i < g.tracks.size(); ++i)
        if (g.tracks[i].first <= g.at) s->cdsc_trk = uint8_t(i + 1);
      return 0;
    }
  }
  return Fail(ENOTTY);
}

int FakeClose(int fd) {
  // Only the two fake descriptors count, so closing anything else cannot push the count below
  // zero.
  if (fd == kFd || fd == kOtherFd) --g.open_fds;
  return 0;
}

const cd::System kFake = {&FakeOpen, &FakeIoctl, &FakeClose};

// On failure the name is streamed into the message, showing which binding was refused.
void Bind(std::string_view name, TRoutine routine) { ASSERT_TRUE(BindFunction(name, routine)) << name; }

std::string Mci(const std::string& command) { return MediaCommand(command); }

class CdTest : public zr::testing::ReportCatcher {
 protected:
  void SetUp() override {
    ReportCatcher::SetUp();
    // The sound functions are bound once per process; the flag carries over between tests.
    static bool bound = false;
    if (!bound) InstallSoundFunctions(Bind);
    bound = true;
    g = Fake{};
    // Devices left open by an earlier test are closed before the fake drive is swapped in.
    MediaCloseAll();
    // With no sender, commands go to the interpreter itself and not to some replacement.
    SetMediaSender(nullptr);
    // From here on the drive's open, ioctl and close are the fakes above.
    cd::SetSystemForTesting(&kFake);
  }
  void TearDown() override {
    // Closing comes before the descriptor check, because devices still open would hold the drive.
    MediaCloseAll();
    EXPECT_EQ(g.open_fds, 0);
    cd::SetSystemForTesting(nullptr);
    // Any report caught during the test fails it.
    EXPECT_EQ(TakeReport(), "");
    ReportCatcher::TearDown();
  }
  // Opens the device and sets its time format.
  void Open(const std::string& format) {
    Mci("open cdaudio");
    Mci("set cdaudio time format " + format + " wait");
  }
};

TEST_F(CdTest, TheFirstDriveThereIsOpensWithoutWaitingForADisc) {
  // This path opens but refuses the capability request, so the search moves on, and its descriptor
  // has to be closed again.
  g.other = "/dev/cdrom";  // passed over, and closed
  g.path = "/dev/sr1";
  EXPECT_TRUE(CallReal("cd_present"));
  const int flags = O_RDONLY | O_NONBLOCK;
  // All three paths are tried in this order, each read-only and non-blocking; O_NONBLOCK lets a
  // drive with no disc open.
  EXPECT_EQ(g.opened, (std::vector<std::pair<std::string, int>>{
                          {"/dev/cdrom", flags}, {"/dev/sr0", flags}, {"/dev/sr1", flags}}));
  // Opened once, however often the functions open the device.
  CallReal("cd_number");
  Call("cd_play", {R(1), R(3)});
  // Still three attempts: later calls reuse the open drive and start no new search.
  EXPECT_EQ(g.opened.size(), 3u);
  EXPECT_EQ(g.open_fds, 1);
  Call("cd_init");  // closes and opens again
  EXPECT_EQ(g.open_fds, 1);
  // Reinitialising searches all three paths again, for six attempts, yet only one descriptor stays
  // open.
  EXPECT_EQ(g.opened.size(), 6u);
}

TEST_F(CdTest, TracksAndLengthsFromTheTableOfContents) {
  struct Case {
    const char* format;
    const char* query;
    const char* answer;
  };
  // A track's length runs to the next track's start, or to the lead-out for the last one: track 2
  // is 15940 - 13650 = 2290 frames, which is 30533 ms after truncation. Tracks 0 and 4 do not
  // exist and answer nothing.
  const Case cases[] = {
      {"ms", "number of tracks", "3"},
      {"ms", "media present", "true"},
      {"ms", "length", "465666"},  // 34925 frames
      {"milliseconds", "length track 1", "180000"},
      {"ms", "length track 2", "30533"},
      {"ms", "length track 3", "255133"},
      {"ms", "length track 4", ""},
      {"ms", "length track 0", ""},
      {"ms", "position track 2", "182000"},  // 00:02:00 of lead-in before track 1
      {"tmsf", "length", "07:45:50"},
      {"tmsf", "length track 2", "00:30:40"},
      {"tmsf", "position track 3", "03:00:00:00"},
      {"msf", "length track 3", "04:15:10"},
      {"msf", "position track 2", "03:02:00"},
      {"msf", "start position", "00:02:00"},
      {"tmsf", "type track 1", "audio"},
      {"msf", "time format", "msf"},
      {"ms", "time format", "milliseconds"},
      {"tmsf", "time format", "tmsf"},
  };
  for (const Case& c : cases) {
    Open(c.format);
    EXPECT_EQ(Mci(std::string("status cdaudio ") + c.query + " wait"), c.answer) << c.format << ": " << c.query;
  }
  EXPECT_EQ(CallReal("cd_number"), 3);
  EXPECT_EQ(CallReal("cd_length"), 465666);
  EXPECT_EQ(CallReal("cd_track_length", {R(2)}), 30533);
  EXPECT_EQ(CallReal("cd_track_length", {R(4)}), 0);
}

// The table is read from the disc once, and again when another disc is in.
TEST_F(CdTest, TheTableIsReadAgainWhenTheDiscChanges) {
  // Counts table headers read, a proxy for how many times the whole table was read.
  auto reads = [] { return std::count(g.requests.begin(), g.requests.end(), CDROMREADTOCHDR); };
  EXPECT_EQ(CallReal("cd_number"), 3);
  for (int i = 0; i < 5; ++i) CallReal("cd_playing");
  // Five status calls on an unchanged disc read the table no more.
  EXPECT_EQ(reads(), 1);
  g.tracks.pop_back();
  g.lead_out = 15940;
  g.changed = true;
  EXPECT_EQ(CallReal("cd_number"), 2);
  // Two tracks now end at 15940: 15790 frames, 210533 ms.
  EXPECT_EQ(CallReal("cd_length"), 210533);
  EXPECT_EQ(reads(), 2);
}

TEST_F(CdTest, PlayRangesBecomeMsfRangesOfTheDisc) {
  struct Case {
    const char* format;
    const char* args;
    Range played;  // {0, 0}: nothing played
  };
  // In tmsf the times count from the start of the track: "2:0:10" is 13650 + 10 * 75 = 14400. In
  // msf and ms they count from the start of the disc: 5000 ms is frame 375. "to" a bare track
  // stops at that track's start.
  const Case cases[] = {
      {"tmsf", "from 1 to 3", {150, 15940}},
      {"tmsf", "from 2", {13650, 35075}},
      {"tmsf", "from 2:0:10 to 3", {14400, 15940}},
      {"tmsf", "from 03:01:02:03 to 3:2", {20593, 24940}},
      {"tmsf", "from 4", {0, 0}},              // no such track
      {"tmsf", "from 3 to 2", {0, 0}},         // backwards
      {"tmsf", "from 2:00:61", {0, 0}},        // no such second
      {"tmsf", "from 3:9:0 to 3:10", {0, 0}},  // past the lead-out
      {"msf", "from 3:02:00 to 3:05", {13650, 13875}},
      {"msf", "from 00:00:00 to 00:03:00", {150, 225}},  // from the lead-in: from the first track
      {"msf", "from x", {0, 0}},
      {"ms", "from 5000 to 10000", {375, 750}},
      {"milliseconds", "from 0", {150, 35075}},
      {"ms", "from 999999999", {0, 0}},
      {"ms", "from -5", {0, 0}},
  };
  for (const Case& c : cases) {
    g.plays.clear();
    Open(c.format);
    Mci(std::string("play cdaudio ") + c.args);
    // A zero end marks a case where no play request may reach the drive.
    const std::vector<Range> want = c.played.second ? std::vector<Range>{c.played} : std::vector<Range>{};
    EXPECT_EQ(g.plays, want) << c.format << ": " << c.args;
    Mci("stop cdaudio");
  }
  // The functions: a last track below the count plays to the start of the next.
  g.plays.clear();
  Call("cd_play", {R(2), R(2)});
  Call("cd_play", {R(0), R(3)});
  Call("cd_play", {R(3), R(2)});
  // A first track of 0 played from track 1, and since 3 is the last track it ran to the lead-out;
  // the backwards pair played nothing.
  EXPECT_EQ(g.plays, (std::vector<Range>{{13650, 15940}, {150, 35075}}));
}

TEST_F(CdTest, PositionsInEachTimeFormat) {
  Open("tmsf");
  Mci("play cdaudio from 3");
  // Frame 20593: 4653 frames into track 3 is 04:34:43 on the disc and 274573 ms.
  g.at = 15940 + 4500 + 150 + 3;  // track 3 at 1:02.03
  struct Case {
    const char* format;
    const char* answer;
  };
  for (const Case& c : {Case{"tmsf", "03:01:02:03"}, Case{"msf", "04:34:43"}, Case{"ms", "274573"}}) {
    Mci(std::string("set cdaudio time format ") + c.format);
    EXPECT_EQ(Mci("status cdaudio position"), c.answer) << c.format;
    EXPECT_EQ(Mci("status cdaudio current track"), "3");
  }
  EXPECT_EQ(CallReal("cd_track"), 3);
  // 4653 frames would be 62040 ms; the answer is 62000, so the leftover frames are not counted.
  EXPECT_EQ(CallReal("cd_track_position"), 62000);
  EXPECT_EQ(CallReal("cd_position"), 274573);
  EXPECT_EQ(Mci("status cdaudio time format"), "tmsf");  // the functions go back to tmsf

  // Going somewhere while playing plays from there; while stopped it waits there.
  g.plays.clear();
  Call("cd_set_track_position", {R(5000)});
  // 5000 ms is 375 frames past the start of track 3, and the play runs on to the lead-out.
  EXPECT_EQ(g.plays, (std::vector<Range>{{15940 + 375, 35075}}));
  Mci("stop cdaudio");
  g.plays.clear();
  Call("cd_set_position", {R(185000)});  // 3:05 on the disc: track 2 at 0:03
  EXPECT_TRUE(g.plays.empty());
  // 185000 ms is frame 13875, 225 frames or 3 seconds into track 2.
  EXPECT_EQ(Mci("status cdaudio position"), "02:00:03:00");
  EXPECT_EQ(Mci("status cdaudio mode"), "stopped");
  Mci("play cdaudio to 3");
  // The play starts at the waiting position and stops at the start of track 3.
  EXPECT_EQ(g.plays, (std::vector<Range>{{13875, 15940}}));
  Mci("stop cdaudio");
  Mci("seek cdaudio to end");
  Mci("seek cdaudio to start");
  // Start means the first track, not frame 0 of the lead-in.
  EXPECT_EQ(Mci("status cdaudio position"), "01:00:00:00");
}

TEST_F(CdTest, ModeFollowsPlayPauseResumeAndStop) {
  Open("tmsf");
  struct Step {
    const char* command;
    const char* mode;
    bool playing, paused;
  };
  // The functions report paused whenever nothing is playing, so a stopped drive counts as paused
  // too.
  const Step steps[] = {
      {"", "stopped", false, true},
      {"play cdaudio from 2", "playing", true, false},
      {"pause cdaudio", "paused", false, true},
      {"play cdaudio", "playing", true, false},  // goes on: resumes
      {"pause cdaudio wait", "paused", false, true},
      {"resume cdaudio", "playing", true, false},
      {"stop cdaudio", "stopped", false, true},
      {"resume cdaudio", "stopped", false, true},
      {"pause cdaudio", "stopped", false, true},
  };
  for (const Step& s : steps) {
    if (*s.command) {
      // Every command answers nothing, including those the fake drive refuses.
      EXPECT_EQ(Mci(s.command), "") << s.command;
    }
    EXPECT_EQ(Mci("status cdaudio mode"), s.mode) << s.command;
    EXPECT_EQ(CallReal("cd_playing"), s.playing) << s.command;
    EXPECT_EQ(CallReal("cd_paused"), s.paused) << s.command;
  }
  // Resuming started no second play.
  EXPECT_EQ(g.plays, (std::vector<Range>{{13650, 35075}}));
  // A play that ran to its end is stopped.
  g.status = CDROM_AUDIO_COMPLETED;
  // A completed status reads as stopped, with no stop command sent.
  EXPECT_EQ(Mci("status cdaudio mode"), "stopped");
  // The functions pause and resume through the same commands.
  Call("cd_play", {R(1), R(1)});
  Call("cd_pause");
  EXPECT_EQ(g.status, CDROM_AUDIO_PAUSED);
  Call("cd_resume");
  EXPECT_EQ(g.status, CDROM_AUDIO_PLAY);
  Call("cd_stop");
  EXPECT_EQ(g.status, CDROM_AUDIO_NO_STATUS);
}

TEST_F(CdTest, TheDoorOpensAndCloses) {
  Mci("open cdaudio");
  Mci("play cdaudio from 1");
  g.requests.clear();
  Call("cd_open_door");
  // Exactly one eject, even though a play was running.
  EXPECT_EQ(std::count(g.requests.begin(), g.requests.end(), CDROMEJECT), 1);
  EXPECT_FALSE(CallReal("cd_present"));
  EXPECT_EQ(Mci("status cdaudio mode"), "not ready");
  g.requests.clear();
  Call("cd_close_door");
  // Closing the tray sends only that request; the disc is back only once the test puts it back.
  EXPECT_EQ(g.requests, (std::vector<unsigned long>{CDROMCLOSETRAY}));
  g.disc = true;
  EXPECT_TRUE(CallReal("cd_present"));
}

// Without a drive, a disc or audio on the disc, every function gives its
// failure and nothing is played.
TEST_F(CdTest, NoDriveNoDiscOrNoAudio) {
  struct Case {
    const char* what;
    void (*setup)();
    const char* mode;  // "" when the device does not even open
  };
  const Case cases[] = {
      {"no drive", [] { g.path = ""; }, ""},
      {"no disc", [] { g.disc = false; }, "not ready"},
      {"data only",
       [] {
         g.tracks = {{150, false}};
       },
       "not ready"},
      {"drive refusing", [] { g.refuse = true; }, "not ready"},
      {"no sensible table",
       [] {
         // Track 2 starting before track 1 makes the table unusable.
         g.tracks = {{150, true}, {100, true}};
       },
       "not ready"},
      {"lead-out before the last track", [] { g.lead_out = 15000; }, "not ready"},
  };
  for (const Case& c : cases) {
    // Each case starts again with no open device and a fresh drive, since the setup only changes
    // part of it.
    MediaCloseAll();
    g = Fake{};
    c.setup();
    EXPECT_FALSE(CallReal("cd_present")) << c.what;
    EXPECT_EQ(CallReal("cd_number"), 0) << c.what;
    EXPECT_EQ(CallReal("cd_length"), 0) << c.what;
    EXPECT_EQ(CallReal("cd_track_length", {R(1)}), 0) << c.what;
    EXPECT_FALSE(CallReal("cd_playing")) << c.what;
    EXPECT_FALSE(CallReal("cd_paused")) << c.what;
    EXPECT_EQ(CallReal("cd_track"), 0) << c.what;
    EXPECT_EQ(CallReal("cd_position"), 0) << c.what;
    Call("cd_play", {R(1), R(1)});
    Call("cd_set_position", {R(1000)});
    Call("cd_resume");
    EXPECT_EQ(Mci("play cdaudio from 1"), "") << c.what;
    EXPECT_TRUE(g.plays.empty()) << c.what;
    // With no drive the device never opens, so even the mode gets no answer.
    EXPECT_EQ(Mci("status cdaudio mode"), c.mode) << c.what;
    EXPECT_EQ(Mci("status cdaudio number of tracks"), "") << c.what;
    Call("cd_open_door");
    Call("cd_close_door");
  }
}

TEST_F(CdTest, PlaysStopWhereTheAudioEnds) {
  // A disc of two audio tracks and a data track after them.
  g.tracks = {{150, true}, {9150, true}, {20000, false}};
  Mci("open cdaudio alias music");
  Mci("set music time format tmsf");
  // A data track has the type "other".
  EXPECT_EQ(Mci("status music type track 3"), "other");
  Mci("play music from 1");
  Mci("stop music");
  EXPECT_EQ(Mci("play music from 3"), "");
  // The play from track 1 stops at the data track's start; a play from the data track sends
  // nothing to the drive.
  EXPECT_EQ(g.plays, (std::vector<Range>{{150, 20000}}));
  // The device answers only to its alias, not to "cdaudio".
  EXPECT_EQ(Mci("status cdaudio mode"), "");  // opened under its alias only
  Mci("close music");
  // Closing the alias releases the drive, and the alias is gone afterwards.
  EXPECT_EQ(g.open_fds, 0);
  EXPECT_EQ(Mci("status music mode"), "");
}

TEST_F(CdTest, UnknownCommandsAnswerNothing) {
  Mci("open cdaudio");
  for (const char* command : {"record cdaudio", "save cdaudio x.wav", "status cdaudio volume", "set cdaudio speed 2",
                              "status cdaudio length track x", "seek cdaudio", "cue cdaudio", "status cdaudio"}) {
    // None of these is carried out, and each answers nothing.
    EXPECT_EQ(Mci(command), "") << command;
  }
  EXPECT_TRUE(g.plays.empty());
  // The device stays open and stopped after the refused commands.
  EXPECT_EQ(Mci("status cdaudio mode"), "stopped");
}

}  // namespace
