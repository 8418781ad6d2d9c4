// Video files through FFmpeg's libraries: frames decoded and scaled to RGBA
// at a chosen size, each with its time from the stream's timestamps, and the
// sound track decoded whole into a WAV image the audio engine plays as a
// clip. Files are opened only when they are regular files within a size
// bound; a damaged file ends the video (frame, size and packet bounds), it
// never hangs or allocates without bound.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zr::platform {

struct VideoLimits {
  static constexpr uint64_t kMaxFileBytes = uint64_t(4) << 30;
  static constexpr int kMaxSide = 8192;  // width or height of a picture
  static constexpr int64_t kMaxPixels = int64_t(4096) * 4096;
  static constexpr int64_t kMaxFrames = 1000000;                 // frames in one play through
  static constexpr int kMaxPacketsPerFrame = 4096;               // packets read without a picture
  static constexpr int kMaxDecodeErrors = 32;                    // damaged packets in one play through
  static constexpr int64_t kMaxSoundSeconds = 5 * 60;            // of sound track kept as a clip
  static constexpr int64_t kMaxSoundPackets = int64_t(1) << 22;  // read for the sound track
};

class Video {
 public:
  Video();
  ~Video();
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  // Opens a regular file; false (with the reason) when it is missing, not a
  // regular file, too large, or holds no video stream that can be decoded.
  bool Open(const std::string& path, std::string* error = nullptr);
  // Opens a video held in memory; the bytes must outlive the video.
  bool OpenMemory(std::span<const uint8_t> bytes, std::string* error = nullptr);
  void Close();
  bool IsOpen() const;

  // The picture's own size.
  int Width() const;
  int Height() const;
  // The length in seconds as the file states it (0 when unknown).
  double Duration() const;

  // The size frames are scaled to (the picture's own size until set).
  void SetOutputSize(int w, int h);
  int OutputWidth() const { return out_w_; }
  int OutputHeight() const { return out_h_; }

  // Decodes the next frame into Pixels(); false at the end of the video or
  // when it is damaged beyond the bounds (then Damaged() is true).
  bool NextFrame();
  // RGBA, OutputWidth() x OutputHeight(), rows top to bottom.
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  // The time of the frame in Pixels(), in seconds from the video's start.
  double FrameTime() const { return frame_time_; }
  bool Damaged() const { return damaged_; }
  // Back to the start for another play through; false when that fails.
  bool Rewind();

  // The sound track, decoded whole into a WAV file image (16-bit stereo,
  // 44100 Hz); empty when there is none or it cannot be decoded. Sound
  // beyond the bound is cut.
  std::vector<uint8_t> DecodeSoundWav();

  struct Impl;

 private:
  bool Start(std::string* error);

  std::unique_ptr<Impl> impl_;
  std::vector<uint8_t> pixels_;
  int out_w_ = 0, out_h_ = 0;
  double frame_time_ = 0;
  bool damaged_ = false;
};

}  // namespace zr::platform
