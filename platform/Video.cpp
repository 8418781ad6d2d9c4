/*
 * Decodes video files or in-memory videos with FFmpeg's libraries, which are loaded with dlopen at
 * first use; the functions listed in ZR_FFMPEG_FUNCTIONS are called through the table Ff()
 * returns. Video::Open and OpenMemory fill a Source in Impl; Start opens a Demux over it, picks
 * the best video stream and opens its decoder. NextFrame alternates between taking frames from the
 * decoder and feeding it packets, scales each frame into pixels_ as RGBA and gives it a time that
 * never goes back. Rewind runs Start again on the same Source. DecodeSoundWav opens a second Demux
 * on that Source and resamples the best audio stream into a WAV image.
 */
#include "platform/Video.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zr::platform {

namespace {

// FFmpeg's libraries are loaded when the first video is opened, not when the
// runner starts: they and what they load are many and large, and most games
// show no video. Each function the decoder uses is looked up once.
#define ZR_FFMPEG_FUNCTIONS(X) \
  X(avformat, av_find_best_stream) \
  X(avformat, av_guess_frame_rate) \
  X(avformat, av_read_frame) \
  X(avformat, avformat_alloc_context) \
  X(avformat, avformat_close_input) \
  X(avformat, avformat_find_stream_info) \
  X(avformat, avformat_open_input) \
  X(avformat, avio_alloc_context) \
  X(avformat, avio_context_free) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_unref) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_find_decoder) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame) \
  X(avcodec, avcodec_send_packet) \
  X(avutil, av_channel_layout_check) \
  X(avutil, av_channel_layout_copy) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_channel_layout_uninit) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_unref) \
  X(avutil, av_free) \
  X(avutil, av_freep) \
  X(avutil, av_log_set_level) \
  X(avutil, av_malloc) \
  X(avutil, av_strdup) \
  X(swresample, swr_alloc_set_opts2) \
  X(swresample, swr_convert) \
  X(swresample, swr_free) \
  X(swresample, swr_get_out_samples) \
  X(swresample, swr_init) \
  X(swscale, sws_freeContext) \
  X(swscale, sws_getCachedContext) \
  X(swscale, sws_scale)

// One pointer per listed function, typed with decltype of the header's declaration. `loaded` is
// set only after every lookup succeeded; otherwise `missing` holds the first failure.
struct FfmpegFunctions {
#define ZR_DECLARE(lib, name) decltype(&::name) name = nullptr;
  ZR_FFMPEG_FUNCTIONS(ZR_DECLARE)
#undef ZR_DECLARE
  bool loaded = false;
  std::string missing;  // why they could not be loaded
};

// Builds the soname from the major version of the headers compiled against: a
// LIBAVUTIL_VERSION_MAJOR of N gives "libavutil.so.N". The two-level STRINGIFY expands the macro
// before turning it into text.
#define ZR_SONAME(lib, major) ("lib" #lib ".so." ZR_STRINGIFY(major))
#define ZR_STRINGIFY(x) ZR_STRINGIFY2(x)
#define ZR_STRINGIFY2(x) #x

FfmpegFunctions LoadFfmpeg() {
  FfmpegFunctions f;
  struct Library {
    const char* key;
    const char* soname;
    void* handle;
  } libs[] = {
      {"avutil", ZR_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), nullptr},
      {"swresample", ZR_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
      {"swscale", ZR_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), nullptr},
      {"avcodec", ZR_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), nullptr},
      {"avformat", ZR_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), nullptr},
  };
  // The first library that fails to load ends the loading, with `loaded` still false and its
  // soname in `missing`.
  for (Library& l : libs) {
    l.handle = ::dlopen(l.soname, RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) {
      f.missing = std::string("the video library ") + l.soname + " cannot be loaded";
      return f;
    }
  }
  // Maps a library key from the X-macro to its handle, which was loaded above.
  auto handle = [&libs](const char* key) {
    for (const Library& l : libs)
      if (!std::strcmp(l.key, key)) return l.handle;
    return static_cast<void*>(nullptr);
  };
// Looks up each listed function in its own library; the first name that is absent stops the
// loading and is named in `missing`.
#define ZR_LOOK_UP(lib, name)                                                              \
  f.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle(#lib), #name));              \
  if (!f.name) {                                                                           \
    f.missing = std::string("the video library lib" #lib " has no function " #name);       \
    return f;                                                                              \
  }
  ZR_FFMPEG_FUNCTIONS(ZR_LOOK_UP)
#undef ZR_LOOK_UP
  f.loaded = true;
  return f;
}

#undef ZR_SONAME
#undef ZR_STRINGIFY
#undef ZR_STRINGIFY2

// The function-local static loads once per process. A failed load is kept and not retried, so
// every later Demux::Open reports the same `missing` text.
const FfmpegFunctions& Ff() {
  static const FfmpegFunctions f = LoadFfmpeg();
  return f;
}

}  // namespace

namespace {

// Containers a video may come in. Playlists and formats that open further
// files or addresses are not among them.
constexpr const char* kContainers =
    "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,mpegvideo,asf,flv,nut,ogg,gif,m4v,h264,hevc,"
    "yuv4mpegpipe,ivf,wav,mp3";

// Where a demuxer reads from: a descriptor (read at its own offset) or bytes.
struct Source {
  // A non-null `mem` selects memory; otherwise `fd` is read with pread. `pos` is this source's own
  // offset, so two demuxers over one descriptor do not move each other.
  int fd = -1;
  const uint8_t* mem = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
};

// Gives FFmpeg up to `n` bytes from `pos`. With size 100, pos 90 and n 32768, it copies 10 bytes
// and returns 10; the next call returns AVERROR_EOF.
int ReadSource(void* opaque, uint8_t* buf, int n) {
  Source& s = *static_cast<Source*>(opaque);
  if (n <= 0) return 0;
  const int64_t left = s.size - s.pos;
  if (left <= 0) return AVERROR_EOF;
  const int64_t want = std::min<int64_t>(n, left);
  int64_t got = 0;
  if (s.mem) {
    std::memcpy(buf, s.mem + s.pos, size_t(want));
    got = want;
  } else {
    ssize_t r;
    do {
      r = ::pread(s.fd, buf, size_t(want), off_t(s.pos));
    } while (r < 0 && errno == EINTR);
    if (r < 0) return AVERROR(EIO);
    if (r == 0) return AVERROR_EOF;
    got = r;
  }
  s.pos += got;
  return int(got);
}

// Seeks within [0, size]. AVSEEK_SIZE asks only for the size, and the AVSEEK_FORCE bit is ignored.
// SEEK_END with -10 on a size of 100 moves to 90; a target below 0 or beyond the size is refused.
int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  Source& s = *static_cast<Source*>(opaque);
  if (whence & AVSEEK_SIZE) return s.size;
  int64_t to;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = s.pos + offset; break;
    case SEEK_END: to = s.size + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0 || to > s.size) return AVERROR(EINVAL);
  s.pos = to;
  return to;
}

// Installed as io_open, so a container that tries to open another file or address gets EPERM.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

void QuietLibraries() {
  // The lambda runs once, on the first open, when the libraries are known to be loaded.
  static const bool once = [] {
    Ff().av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)once;
}

// A container opened on a source of its own.
struct Demux {
  // The AVIOContext's opaque pointer is &src, so a Demux must stay at the same address while it is
  // open.
  Source src;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;

  ~Demux() { Close(); }

  // On any failure, what was allocated so far stays in io and fmt and is freed by Close or the
  // destructor.
  bool Open(const Source& from, std::string* error) {
    if (!Ff().loaded) return Fail(error, Ff().missing.c_str());
    QuietLibraries();
    src = from;
    src.pos = 0;
    constexpr int kBuffer = 32768;
    auto* buf = static_cast<uint8_t*>(Ff().av_malloc(kBuffer));
    if (!buf) return Fail(error, "out of memory");
    // Read-only context: write flag 0 and no write callback.
    io = Ff().avio_alloc_context(buf, kBuffer, 0, &src, ReadSource, nullptr, SeekSource);
    if (!io) {
      Ff().av_free(buf);
      return Fail(error, "out of memory");
    }
    fmt = Ff().avformat_alloc_context();
    if (!fmt) return Fail(error, "out of memory");
    fmt->pb = io;
    // With CUSTOM_IO, avformat_close_input leaves pb alone, and Close frees it itself.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->format_whitelist = Ff().av_strdup(kContainers);
    fmt->io_open = RefuseNestedOpen;
    // Bounds the work spent on probing a file: 8 << 20 = 8388608 bytes probed, 5 seconds analysed
    // and 64 streams.
    fmt->probesize = 8 << 20;
    fmt->max_analyze_duration = 5 * int64_t(AV_TIME_BASE);
    fmt->max_streams = 64;
    if (Ff().avformat_open_input(&fmt, nullptr, nullptr, nullptr) < 0) {
      fmt = nullptr;  // freed by the failed open
      return Fail(error, "is not a video the runner can read");
    }
    if (Ff().avformat_find_stream_info(fmt, nullptr) < 0) return Fail(error, "is damaged");
    return true;
  }

  static bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
  }

  // Closes the input before freeing the I/O context it reads through. io->buffer is freed rather
  // than the buffer first given, because the context holds whatever buffer it currently uses. Both
  // pointers become null, so a second Close does nothing.
  void Close() {
    if (fmt) Ff().avformat_close_input(&fmt);
    if (io) {
      Ff().av_freep(&io->buffer);
      Ff().avio_context_free(&io);
    }
  }
};

// Each side must be 1 to 8192 and the area at most 4096 × 4096 = 16777216. 8192 × 2048 fits; 8192
// × 4096 does not. The product is taken in 64 bits so it cannot overflow.
bool SizeFits(int w, int h) {
  return w > 0 && h > 0 && w <= VideoLimits::kMaxSide && h <= VideoLimits::kMaxSide &&
         int64_t(w) * h <= VideoLimits::kMaxPixels;
}

// Returns nullptr on any failure; a failed avcodec_open2 frees the context and sets dec to null.
AVCodecContext* OpenDecoder(const AVStream* st) {
  const AVCodec* codec = Ff().avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* dec = Ff().avcodec_alloc_context3(codec);
  if (!dec) return nullptr;
  if (Ff().avcodec_parameters_to_context(dec, st->codecpar) < 0) {
    Ff().avcodec_free_context(&dec);
    return nullptr;
  }
  dec->thread_count = 1;
  if (Ff().avcodec_open2(dec, codec, nullptr) < 0) Ff().avcodec_free_context(&dec);
  return dec;
}

// Little-endian: 0x12345678 is stored as 78 56 34 12.
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

}  // namespace

// sws_w, sws_h, sws_fmt and sws_out_w/h record the geometry the scaler was built for; sws_fmt = -1
// forces a rebuild. frames and errors count per play through, and flushed is set once the
// end-of-stream packet has been sent.
struct Video::Impl {
  Source source;
  bool own_fd = false;
  Demux demux;
  int stream = -1;
  AVCodecContext* dec = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int sws_w = 0, sws_h = 0, sws_fmt = -1, sws_out_w = 0, sws_out_h = 0;
  int64_t frames = 0;
  int errors = 0;
  bool flushed = false;
  double start = 0;
  double last_time = -1;

  // The descriptor is closed only when Open created it; OpenMemory's bytes stay the caller's.
  ~Impl() {
    Stop();
    if (own_fd && source.fd >= 0) ::close(source.fd);
  }

  // Frees the decoding side but keeps source and its descriptor, so Start can open them again.
  void Stop() {
    if (sws) Ff().sws_freeContext(sws);
    sws = nullptr;
    sws_fmt = -1;
    if (dec) Ff().avcodec_free_context(&dec);
    if (frame) Ff().av_frame_free(&frame);
    if (packet) Ff().av_packet_free(&packet);
    demux.Close();
    stream = -1;
  }
};

Video::Video() = default;
Video::~Video() { Close(); }

// Also clears the output size, so the next video starts at its own picture size.
void Video::Close() {
  impl_.reset();
  pixels_.clear();
  out_w_ = out_h_ = 0;
  frame_time_ = 0;
  damaged_ = false;
}

// Requires a decoder, so an Impl left after a failed Rewind counts as closed.
bool Video::IsOpen() const { return impl_ && impl_->dec; }

bool Video::Open(const std::string& path, std::string* error) {
  Close();
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // Opened without waiting (a pipe without a writer would block), then
  // checked through the descriptor that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // fstat failing leaves st zeroed, so S_ISDIR is false and the message is "is not a regular
  // file".
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file");
  }
  // The bound is 4 << 30 = 4294967296 bytes.
  if (uint64_t(st.st_size) > VideoLimits::kMaxFileBytes) {
    ::close(fd);
    return fail("is larger than " + std::to_string(VideoLimits::kMaxFileBytes) + " bytes");
  }
  impl_ = std::make_unique<Impl>();
  impl_->source.fd = fd;
  impl_->source.size = st.st_size;
  impl_->own_fd = true;
  // own_fd is already set, so resetting impl_ closes the descriptor.
  if (!Start(error)) {
    impl_.reset();
    return false;
  }
  return true;
}

bool Video::OpenMemory(std::span<const uint8_t> bytes, std::string* error) {
  Close();
  impl_ = std::make_unique<Impl>();
  impl_->source.mem = bytes.data();
  impl_->source.size = int64_t(bytes.size());
  if (!Start(error)) {
    impl_.reset();
    return false;
  }
  return true;
}

// Stop comes first, so the same Impl can be started again by Rewind.
bool Video::Start(std::string* error) {
  Impl& m = *impl_;
  m.Stop();
  if (!m.demux.Open(m.source, error)) return false;
  AVFormatContext* fmt = m.demux.fmt;
  const int s = Ff().av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s < 0) return Demux::Fail(error, "holds no video");
  const AVStream* st = fmt->streams[s];
  // Checks the size the stream declares; each decoded frame is checked again in NextFrame.
  if (!SizeFits(st->codecpar->width, st->codecpar->height))
    return Demux::Fail(error, "has a picture size out of bounds");
  m.dec = OpenDecoder(st);
  if (!m.dec) return Demux::Fail(error, "holds a video the runner cannot decode");
  m.frame = Ff().av_frame_alloc();
  m.packet = Ff().av_packet_alloc();
  if (!m.frame || !m.packet) return Demux::Fail(error, "out of memory");
  m.stream = s;
  m.frames = 0;
  m.errors = 0;
  m.flushed = false;
  m.last_time = -1;
  // The stream's first timestamp in seconds. A start_time of 900 with time base 1/90000 gives
  // 0.01, which is subtracted from every frame time.
  m.start = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * av_q2d(st->time_base) : 0.0;
  // Keeps an output size that was already chosen.
  if (out_w_ <= 0 || out_h_ <= 0) SetOutputSize(st->codecpar->width, st->codecpar->height);
  damaged_ = false;
  return true;
}

int Video::Width() const { return IsOpen() ? impl_->dec->width : 0; }
int Video::Height() const { return IsOpen() ? impl_->dec->height : 0; }

// fmt->duration is in AV_TIME_BASE units: 12500000 gives 12.5 seconds.
double Video::Duration() const {
  if (!IsOpen() || impl_->demux.fmt->duration == AV_NOPTS_VALUE) return 0;
  return std::max(0.0, double(impl_->demux.fmt->duration) / AV_TIME_BASE);
}

void Video::SetOutputSize(int w, int h) {
  // A size out of bounds is ignored, so the previous size and buffer stay. 1280 × 720 allocates
  // 3686400 zero bytes.
  if (!SizeFits(w, h)) return;
  out_w_ = w;
  out_h_ = h;
  pixels_.assign(size_t(w) * size_t(h) * 4, 0);
}

bool Video::NextFrame() {
  if (!IsOpen() || damaged_) return false;
  Impl& m = *impl_;
  int packets = 0;
  // Loops until a frame is received, the stream ends or a bound is hit. `packets` counts reads for
  // this one call, up to kMaxPacketsPerFrame.
  for (;;) {
    const int r = Ff().avcodec_receive_frame(m.dec, m.frame);
    if (r == 0) {
      AVFrame* f = m.frame;
      if (++m.frames > VideoLimits::kMaxFrames || !SizeFits(f->width, f->height) || f->format < 0) {
        Ff().av_frame_unref(f);
        damaged_ = true;
        return false;
      }
      // The scaler is rebuilt when the frame's size or format or the output size changes;
      // sws_getCachedContext reuses the context when the settings match.
      if (f->width != m.sws_w || f->height != m.sws_h || f->format != m.sws_fmt || out_w_ != m.sws_out_w ||
          out_h_ != m.sws_out_h) {
        m.sws = Ff().sws_getCachedContext(m.sws, f->width, f->height, AVPixelFormat(f->format), out_w_, out_h_,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        m.sws_w = f->width;
        m.sws_h = f->height;
        m.sws_fmt = f->format;
        m.sws_out_w = out_w_;
        m.sws_out_h = out_h_;
      }
      if (!m.sws) {
        Ff().av_frame_unref(f);
        damaged_ = true;
        return false;
      }
      uint8_t* dst[4] = {pixels_.data(), nullptr, nullptr, nullptr};
      // One RGBA plane with 4 bytes per pixel, so each row is out_w_ * 4 bytes.
      const int dst_stride[4] = {out_w_ * 4, 0, 0, 0};
      Ff().sws_scale(m.sws, f->data, f->linesize, 0, f->height, dst, dst_stride);
      const AVStream* st = m.demux.fmt->streams[m.stream];
      const int64_t ts = f->best_effort_timestamp;
      double t;
      if (ts != AV_NOPTS_VALUE) {
        // With ts 3003 and time base 1/30000, the time is 0.1001 seconds minus `start`.
        t = double(ts) * av_q2d(st->time_base) - m.start;
      } else {
        const AVRational rate = Ff().av_guess_frame_rate(m.demux.fmt, const_cast<AVStream*>(st), f);
        // Without a stamp, the time is the previous time plus one frame at the guessed rate, or
        // 1/25 second when no rate is known.
        t = m.last_time + (rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 25);
      }
      // Times only move forward, whatever the stamps say.
      if (!(t >= m.last_time)) t = std::max(m.last_time, 0.0);
      m.last_time = t;
      frame_time_ = t;
      Ff().av_frame_unref(f);
      return true;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      damaged_ = true;
      return false;
    }
    // After the flush, EAGAIN means the decoder has nothing left: the end of the video, not
    // damage.
    if (m.flushed) return false;
    // The decoder wants more: the next packet of the video stream.
    for (;;) {
      if (++packets > VideoLimits::kMaxPacketsPerFrame) {
        damaged_ = true;
        return false;
      }
      const int rr = Ff().av_read_frame(m.demux.fmt, m.packet);
      // A failed read or the end of the file sends the null packet that makes the decoder give up
      // its buffered frames. The outer loop then receives them until AVERROR_EOF.
      if (rr < 0) {
        Ff().avcodec_send_packet(m.dec, nullptr);
        m.flushed = true;
        break;
      }
      // Packets of other streams are dropped but still count toward the per-call bound.
      if (m.packet->stream_index != m.stream) {
        Ff().av_packet_unref(m.packet);
        continue;
      }
      const int sr = Ff().avcodec_send_packet(m.dec, m.packet);
      Ff().av_packet_unref(m.packet);
      // Failed sends count toward kMaxDecodeErrors for the whole play through; EAGAIN is not
      // counted.
      if (sr < 0 && sr != AVERROR(EAGAIN) && ++m.errors > VideoLimits::kMaxDecodeErrors) {
        damaged_ = true;
        return false;
      }
      break;
    }
  }
}

// No error text is asked for. On failure Stop leaves Impl without a decoder, so IsOpen becomes
// false.
bool Video::Rewind() {
  if (!impl_) return false;
  const int w = out_w_, h = out_h_;
  if (!Start(nullptr)) {
    impl_->Stop();
    return false;
  }
  // Start keeps the chosen output size; this call reallocates the picture buffer at that size.
  SetOutputSize(w, h);
  frame_time_ = 0;
  return true;
}

std::vector<uint8_t> Video::DecodeSoundWav() {
  std::vector<uint8_t> wav;
  if (!impl_) return wav;
  // A second Demux with its own copy of the Source, reset to offset 0, so video playback keeps its
  // position.
  Demux d;
  if (!d.Open(impl_->source, nullptr)) return wav;
  const int s = Ff().av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s < 0) return wav;
  AVCodecContext* dec = OpenDecoder(d.fmt->streams[s]);
  if (!dec) return wav;
  AVChannelLayout in_layout{};
  // An unspecified or invalid layout is replaced by the default layout for its channel count.
  if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || Ff().av_channel_layout_check(&dec->ch_layout) == 0)
    Ff().av_channel_layout_default(&in_layout, dec->ch_layout.nb_channels);
  else
    Ff().av_channel_layout_copy(&in_layout, &dec->ch_layout);
  SwrContext* swr = nullptr;
  AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
  // Accepts 1 to 16 channels and 1 to 384000 Hz.
  const bool usable =
      in_layout.nb_channels >= 1 && in_layout.nb_channels <= 16 && dec->sample_rate > 0 && dec->sample_rate <= 384000;
  if (!usable ||
      Ff().swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, 44100, &in_layout, dec->sample_fmt, dec->sample_rate, 0,
                          nullptr) < 0 ||
      Ff().swr_init(swr) < 0) {
    Ff().swr_free(&swr);
    Ff().av_channel_layout_uninit(&in_layout);
    Ff().avcodec_free_context(&dec);
    return wav;
  }
  // 300 s × 44100 Hz × 2 channels = 26460000 int16 values.
  const size_t max_samples = size_t(VideoLimits::kMaxSoundSeconds) * 44100 * 2;
  std::vector<int16_t> pcm;
  AVFrame* frame = Ff().av_frame_alloc();
  AVPacket* packet = Ff().av_packet_alloc();
  int errors = 0;
  bool full = false;
  // Reserves room for the most frames the resampler may return for `n` inputs, then shrinks to
  // what it gave. A chunk that would pass the bound sets `full`, which stops all further decoding.
  auto convert = [&](const uint8_t** in, int n) {
    const int room = Ff().swr_get_out_samples(swr, n);
    if (room <= 0) return;
    const size_t at = pcm.size();
    if (at + size_t(room) * 2 > max_samples) {
      full = true;
      return;
    }
    pcm.resize(at + size_t(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data() + at);
    const int got = Ff().swr_convert(swr, &out, room, in, n);
    pcm.resize(at + size_t(std::max(got, 0)) * 2);
  };
  auto drain = [&] {
    while (!full && Ff().avcodec_receive_frame(dec, frame) == 0) {
      // Frames whose channels, rate or format differ from the resampler's setup are skipped.
      if (frame->nb_samples > 0 && frame->ch_layout.nb_channels == in_layout.nb_channels &&
          frame->sample_rate == dec->sample_rate && frame->format == dec->sample_fmt)
        convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      Ff().av_frame_unref(frame);
    }
  };
  int64_t packets = 0;
  while (frame && packet && !full && errors <= VideoLimits::kMaxDecodeErrors) {
    // A demuxer that hands out packets without end stops here too.
    if (++packets > VideoLimits::kMaxSoundPackets || Ff().av_read_frame(d.fmt, packet) < 0) break;
    if (packet->stream_index == s) {
      if (Ff().avcodec_send_packet(dec, packet) < 0) ++errors;
      drain();
    }
    Ff().av_packet_unref(packet);
  }
  if (frame && packet && !full) {
    Ff().avcodec_send_packet(dec, nullptr);
    drain();
    // Empties the samples the resampler still holds.
    if (!full) convert(nullptr, 0);
  }
  Ff().av_frame_free(&frame);
  Ff().av_packet_free(&packet);
  Ff().swr_free(&swr);
  Ff().av_channel_layout_uninit(&in_layout);
  Ff().avcodec_free_context(&dec);
  if (pcm.empty()) return wav;
  // The WAV image: RIFF header, format chunk, data chunk.
  const uint32_t bytes = uint32_t(pcm.size() * 2);
  wav.assign(44 + size_t(bytes), 0);
  std::memcpy(wav.data(), "RIFF", 4);
  // The RIFF size is the file length minus 8: a 44-byte header plus the data, minus 8.
  PutU32(wav, 4, 36 + bytes);
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  PutU32(wav, 16, 16);
  wav[20] = 1;  // PCM
  wav[22] = 2;  // channels
  PutU32(wav, 24, 44100);
  // The byte rate: 44100 frames of 4 bytes each = 176400.
  PutU32(wav, 28, 44100 * 4);
  wav[32] = 4;   // block align
  wav[34] = 16;  // bits
  std::memcpy(wav.data() + 36, "data", 4);
  PutU32(wav, 40, bytes);
  // pcm holds values in host order; they are written low byte first, as WAV requires.
  for (size_t i = 0; i < pcm.size(); ++i) {
    const uint16_t v = uint16_t(pcm[i]);
    wav[44 + 2 * i] = uint8_t(v);
    wav[45 + 2 * i] = uint8_t(v >> 8);
  }
  return wav;
}

}  // namespace zr::platform
