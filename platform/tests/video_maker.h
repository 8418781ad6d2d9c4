// Writes short videos for the tests with libavcodec's own encoders: solid
// colours one after another (MPEG-4 part 2 in AVI or NUT), with a tone as
// the sound track when asked.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace zr::testing {

// Describes a video to write: each colour fills frames_each frames in turn at fps frames a second,
// so three colours with the defaults give 15 frames lasting 1.5 s. container is the format's short
// name, such as avi or nut.
struct TestVideo {
  std::vector<uint32_t> colors;  // 0xRRGGBB, one after another
  int frames_each = 5;
  int width = 64, height = 48;
  int fps = 10;
  bool sound = false;
  const char* container = "avi";
};

namespace detail {

// Writes every packet the encoder has ready, rescaled from its time base to the stream's. EAGAIN
// (more input needed) and EOF (fully drained) both end the loop as success; any other receive
// error or a failed write gives false.
inline bool Drain(AVCodecContext* enc, AVStream* st, AVFormatContext* oc, AVPacket* pkt) {
  for (;;) {
    const int r = avcodec_receive_packet(enc, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(oc, pkt) < 0) return false;
  }
}

}  // namespace detail

// Returns true only when every step worked. Once ok turns false no further encoding is tried, but
// control still reaches the end, where the contexts, frames and output file are freed or closed.
inline bool MakeTestVideo(const std::string& path, const TestVideo& v) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, v.container, path.c_str()) < 0) return false;
  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* vs = avformat_new_stream(oc, nullptr);
  AVCodecContext* ve = avcodec_alloc_context3(vc);
  ve->width = v.width;
  ve->height = v.height;
  ve->time_base = AVRational{1, v.fps};
  ve->framerate = AVRational{v.fps, 1};
  ve->pix_fmt = AV_PIX_FMT_YUV420P;
  ve->gop_size = 5;
  // A fixed quantiser of 2 keeps the encoding close to the source, so decoded colours stay near
  // the ones written.
  ve->flags |= AV_CODEC_FLAG_QSCALE;
  ve->global_quality = FF_QP2LAMBDA * 2;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(ve, vc, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, ve) >= 0;
  // Only a starting value: avformat_write_header may choose another stream time base, which is why
  // Drain rescales each packet.
  vs->time_base = ve->time_base;
  AVStream* as = nullptr;
  AVCodecContext* ae = nullptr;
  if (ok && v.sound) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    as = avformat_new_stream(oc, nullptr);
    ae = avcodec_alloc_context3(ac);
    ae->sample_rate = 22050;
    ae->sample_fmt = AV_SAMPLE_FMT_S16;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&ae->ch_layout, &mono);
    ae->time_base = AVRational{1, 22050};
    ok = avcodec_open2(ae, ac, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, ae) >= 0;
    as->time_base = ae->time_base;
  }
  ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(oc, nullptr) >= 0;
  AVFrame* f = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  f->format = ve->pix_fmt;
  f->width = v.width;
  f->height = v.height;
  ok = ok && av_frame_get_buffer(f, 0) >= 0;
  // Nearest-point conversion from RGBA to YUV420P; each frame is one flat colour, so no filtering
  // is needed.
  SwsContext* sws = sws_getContext(v.width, v.height, AV_PIX_FMT_RGBA, v.width, v.height, AV_PIX_FMT_YUV420P, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgba(size_t(v.width) * v.height * 4);
  int64_t n = 0;
  int64_t samples = 0;
  for (uint32_t c : v.colors) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = uint8_t(c >> 16);
      rgba[i + 1] = uint8_t(c >> 8);
      rgba[i + 2] = uint8_t(c);
      rgba[i + 3] = 255;
    }
    for (int k = 0; ok && k < v.frames_each; ++k) {
      // The encoder may still hold the previous frame's buffers; this gives the frame its own
      // before sws_scale overwrites them.
      ok = av_frame_make_writable(f) >= 0;
      const uint8_t* src[1] = {rgba.data()};
      const int stride[1] = {v.width * 4};
      sws_scale(sws, src, stride, 0, v.height, f->data, f->linesize);
      // Frame n is stamped n ticks of 1/fps, e.g. n 12 at 1.2 s with fps 10.
      f->pts = n++;
      ok = ok && avcodec_send_frame(ve, f) >= 0 && detail::Drain(ve, vs, oc, pkt);
      if (ok && ae) {
        // One frame's worth of a 440 Hz tone.
        AVFrame* a = av_frame_alloc();
        a->format = AV_SAMPLE_FMT_S16;
        // Integer division: fps 10 gives 2205 samples, 0.1 s of sound per video frame.
        a->nb_samples = 22050 / v.fps;
        a->sample_rate = 22050;
        av_channel_layout_copy(&a->ch_layout, &ae->ch_layout);
        ok = av_frame_get_buffer(a, 0) >= 0;
        auto* s = reinterpret_cast<int16_t*>(a->data[0]);
        // The phase follows the running sample count, so the tone continues across frames; the
        // amplitude is 12000 of 32767.
        for (int i = 0; ok && i < a->nb_samples; ++i)
          s[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(samples + i) / 22050));
        a->pts = samples;
        samples += a->nb_samples;
        ok = ok && avcodec_send_frame(ae, a) >= 0 && detail::Drain(ae, as, oc, pkt);
        av_frame_free(&a);
      }
    }
  }
  // A null frame starts draining; Drain then writes what the encoder held back and stops at EOF.
  // The trailer follows only after both encoders are drained.
  if (ok) {
    avcodec_send_frame(ve, nullptr);
    ok = detail::Drain(ve, vs, oc, pkt);
    if (ae) {
      avcodec_send_frame(ae, nullptr);
      ok = ok && detail::Drain(ae, as, oc, pkt);
    }
    ok = ok && av_write_trailer(oc) >= 0;
  }
  sws_freeContext(sws);
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&ve);
  if (ae) avcodec_free_context(&ae);
  // pb is set only when avio_open succeeded, and avformat_free_context does not close it, so it is
  // closed here first.
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

}  // namespace zr::testing
