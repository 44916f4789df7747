/*
 * Brings decoded pictures to the encoder's size, format and constant frame rate, and writes the
 * packets. Frames from DecodePacket's callback go to FilterEncode, which runs them through the
 * graph, puts the result into the single output frame and encodes that frame once for each frame
 * time due. InitOutput has to come first, since the other setup steps read the encoder;
 * InitFilters and AllocOutputFrame must both have succeeded before FilterEncode. The next frame
 * time is shared by all sources and moves on with each encoded picture.
 */
#include "z_tolvane/TranslateVideo.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "mediaconvert/MCImageConvert.h"
#include "mediaconvert/MCLegacyHelpers.h"
#include "mediaconvert/MCLog.h"

TranslateVideo::~TranslateVideo() {
  FreeOutputFrame();
  sws_freeContext(scaler_);
  // The source and sink filters belong to the graph and go with it. The codec contexts and files
  // are borrowed and stay untouched.
  avfilter_graph_free(&graph_);
  av_frame_free(&decoded_);
  av_frame_free(&filtered_);
  av_packet_free(&packet_);
}

int TranslateVideo::InitOutput(FFmpegFile* output) {
  output_ = output;
  encoder_ = output ? output->VideoContext() : nullptr;
  if (encoder_ == nullptr) return AVERROR(EINVAL);
  // The length of one frame in encoder ticks: 25 frames a second in a time base of 1/1000 gives
  // 40. An unknown frame rate counts as one tick.
  frameTicks_ = encoder_->framerate.num > 0 && encoder_->framerate.den > 0
                    ? av_rescale_q(1, av_inv_q(encoder_->framerate), encoder_->time_base)
                    : 1;
  // A coarse time base can round the length to zero, as 60 frames a second do in 1/25. The repeat
  // loop in FilterEncode would then never advance.
  if (frameTicks_ < 1) frameTicks_ = 1;
  decoded_ = av_frame_alloc();
  filtered_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (decoded_ == nullptr || filtered_ == nullptr || packet_ == nullptr) {
    MCLogPrintf("Could not allocate output frame\n %s %d", __FILE__, __LINE__);
    return -1;
  }
  return 0;
}

int TranslateVideo::InitFilters(FFmpegFile* input, const MCConvertParam& param) {
  // The graph is built anew for each source. After an error below, whatever was built stays in
  // graph_ until the next call or the destructor.
  avfilter_graph_free(&graph_);
  decoder_ = input ? input->VideoContext() : nullptr;
  inputStream_ = input ? input->GetVideoStream() : nullptr;
  if (decoder_ == nullptr || inputStream_ == nullptr || encoder_ == nullptr) return AVERROR(EINVAL);
  graph_ = avfilter_graph_alloc();
  if (graph_ == nullptr) return AVERROR(ENOMEM);
  const AVRational tb = inputStream_->time_base;
  // An unset aspect ratio has a numerator of zero; such pixels are treated as square.
  const AVRational sar = decoder_->sample_aspect_ratio.num > 0 ? decoder_->sample_aspect_ratio : AVRational{1, 1};
  char args[256];
  snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", decoder_->width,
           decoder_->height, decoder_->pix_fmt, tb.num, tb.den, sar.num, sar.den);
  int rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_);
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_);
  if (rc < 0) return rc;
  // Restricting the sink to the encoder's pixel format makes the graph insert a conversion by
  // itself where one is needed. It must be set before the graph is configured.
  const AVPixelFormat formats[] = {encoder_->pix_fmt, AV_PIX_FMT_NONE};
  if ((rc = av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN)) < 0) {
    av_log(nullptr, AV_LOG_ERROR, "Cannot set output pixel format\n");
    return rc;
  }

  // The chain as one labelled filter text from [in] to [out]; pictures
  // laid over it come from "movie" sources of their own.
  std::string chain;
  std::string current = "in";
  int counter = 0;
  // Each step reads the label the previous one wrote: a crop and a rotation become
  // "[in]crop=...[v0];[v0]rotate=...[v1];".
  auto add = [&](const std::string& f) {
    const std::string next = "v" + std::to_string(counter++);
    chain += "[" + current + "]" + f + "[" + next + "];";
    current = next;
  };
  // The counter is shared with `add`, so labels stay unique when several pictures are laid on. The
  // overlay filter by default repeats the last frame of its second input, which keeps a still
  // picture visible throughout.
  auto overlay = [&](const std::string& path, const std::string& size, int x, int y) {
    const std::string picture = "ov" + std::to_string(counter++);
    chain += "movie='" + MCEscapeFilterArg(path) + "',scale=" + size + "[" + picture + "];";
    const std::string next = "v" + std::to_string(counter++);
    chain +=
        "[" + current + "][" + picture + "]overlay=" + std::to_string(x) + ":" + std::to_string(y) + "[" + next + "];";
    current = next;
  };
  // w and h follow the picture's size from step to step, because rotation, overlays and scaling
  // are computed from the size at their point in the chain.
  int w = decoder_->width, h = decoder_->height;
  if (const int32_t* c = param.legacyContext) {
    // (width, height, x, y), the order the parameter block documents.
    w = c[0] & ~1;
    // Clearing the lowest bit rounds down to an even size, so 721 becomes 720; formats with halved
    // chroma need even sides.
    h = c[1] & ~1;
    add("crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(c[2]) + ":" +
        std::to_string(c[3]));
  }
  const std::string rotate = input->GetRotateTag();
  if (!rotate.empty()) {
    // The tag is in degrees and the filter wants radians. The output is the box that encloses the
    // turned picture: 1920x1080 at 90 degrees gives 1080x1920. The absolute values keep the sizes
    // positive for angles such as 270.
    const double a = std::atof(rotate.c_str()) / 180.0 * M_PI;
    const int outW = static_cast<int>(std::fabs(h * std::sin(a)) + std::fabs(w * std::cos(a)));
    const int outH = static_cast<int>(std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a)));
    add("rotate=" + std::to_string(a) + ":out_w=" + std::to_string(outW) + ":out_h=" + std::to_string(outH));
    w = outW;
    h = outH;
  }
  // The overlay is stretched over the cropped and turned picture, before the final scaling, so it
  // is scaled along with it.
  if (!param.overlayPath.empty()) overlay(param.overlayPath, std::to_string(w) + ":" + std::to_string(h), 0, 0);
  if (param.legacyWatermark && !param.legacyWatermarkPath.empty()) {
    // The logo is a tenth of the picture high, 3.3 times as wide, with a
    // margin of a tenth of its height, top left and bottom right.
    const int m = h / 10;
    // For a 1280x720 picture m is 72, the logo 237 wide and the margin 7; the second logo then
    // sits at x 1036, y 641.
    const int logoW = static_cast<int>(m * 3.3);
    const int margin = m / 10;
    // A picture less than 10 lines high would give a logo without height, so the build stops here.
    if (m <= 0 || logoW <= 0) return AVERROR(EINVAL);
    const std::string size = std::to_string(logoW) + ":" + std::to_string(m);
    overlay(param.legacyWatermarkPath, size, margin, margin);
    overlay(param.legacyWatermarkPath, size, w - logoW - margin, h - margin - m);
  }
  if (w != encoder_->width || h != encoder_->height) {
    int fitW = w, fitH = h;
    // With the aspect kept, the fitted picture is centred on black: a fitted width of 1440 in a
    // 1920 wide output leaves 240 on each side. Otherwise the picture is stretched to the
    // encoder's size.
    if (param.legacyKeepAspect && MCFitSize(encoder_->width, encoder_->height, &fitW, &fitH)) {
      add("scale=" + std::to_string(fitW) + ":" + std::to_string(fitH));
      add("pad=" + std::to_string(encoder_->width) + ":" + std::to_string(encoder_->height) + ":" +
          std::to_string((encoder_->width - fitW) / 2) + ":" + std::to_string((encoder_->height - fitH) / 2) +
          ":black");
    } else {
      add("scale=" + std::to_string(encoder_->width) + ":" + std::to_string(encoder_->height));
    }
  }
  // The null filter changes nothing but supplies the final label, so the chain is valid even when
  // no other step was added.
  chain += "[" + current + "]null[out]";
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (outputs == nullptr || inputs == nullptr) {
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    return AVERROR(ENOMEM);
  }
  // The names are seen from outside the chain: the source's open output feeds the label [in], and
  // the sink's open input takes [out].
  outputs->name = av_strdup("in");
  outputs->filter_ctx = source_;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink_;
  // The parser consumes the lists and leaves in them only what it did not connect, so both are
  // freed whatever the result.
  rc = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr);
  avfilter_inout_free(&outputs);
  avfilter_inout_free(&inputs);
  if (rc >= 0) rc = avfilter_graph_config(graph_, nullptr);
  if (rc < 0)
    MCLogPrintf("Could not build the picture filters '%s' (error '%s')\n", chain.c_str(), MCErrorText(rc).c_str());
  return rc;
}

void TranslateVideo::FreeOutputFrame() {
  // The planes come from av_image_alloc, not from reference-counted
  // buffers, so av_frame_free alone would leave them behind.
  if (outputFrame_ != nullptr) av_freep(&outputFrame_->data[0]);
  av_frame_free(&outputFrame_);
}

int TranslateVideo::AllocOutputFrame() {
  FreeOutputFrame();
  if (encoder_ == nullptr) {
    MCLogPrintf("Could not allocate output frame\n %s %d", __FILE__, __LINE__);
    return -1;
  }
  outputFrame_ = av_frame_alloc();
  if (outputFrame_ == nullptr || av_image_alloc(outputFrame_->data, outputFrame_->linesize, encoder_->width,
                                                encoder_->height, encoder_->pix_fmt, 4) < 0) {
    // Resetting the pointer to null lets FillOutputFrame notice that there is no frame.
    av_frame_free(&outputFrame_);
    MCLogPrintf("Could not allocate output frame\n %s %d", __FILE__, __LINE__);
    return -1;
  }
  // av_image_alloc fills in only the planes and line sizes. FillOutputFrame compares these fields
  // with each picture, and the encoder reads them too.
  outputFrame_->width = encoder_->width;
  outputFrame_->height = encoder_->height;
  outputFrame_->format = encoder_->pix_fmt;
  return 0;
}

int TranslateVideo::InitScaler(int width, int height, AVPixelFormat format) {
  // The old scaler and its format are cleared before any check, so a failed call cannot leave a
  // scaler that matches an earlier picture.
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  scalerFormat_ = AV_PIX_FMT_NONE;
  if (encoder_ == nullptr) return AVERROR(EINVAL);
  // swscale asserts on a format it does not know instead of failing.
  const bool scalable =
      width > 0 && height > 0 && sws_isSupportedInput(format) > 0 && sws_isSupportedOutput(encoder_->pix_fmt) > 0;
  if (scalable) {
    scaler_ = sws_getContext(width, height, format, encoder_->width, encoder_->height, encoder_->pix_fmt, SWS_BICUBIC,
                             nullptr, nullptr, nullptr);
  }
  if (scaler_ == nullptr) {
    const char* from = av_get_pix_fmt_name(format);
    const char* to = av_get_pix_fmt_name(encoder_->pix_fmt);
    MCLogPrintf("Could not create the picture scaler from %dx%d %s to %dx%d %s\n", width, height,
                from ? from : "unknown", encoder_->width, encoder_->height, to ? to : "unknown");
    return AVERROR(EINVAL);
  }
  // FillOutputFrame compares these with the next picture to decide whether the scaler can be used
  // again.
  scalerWidth_ = width;
  scalerHeight_ = height;
  scalerFormat_ = format;
  return 0;
}

int TranslateVideo::FillOutputFrame(const AVFrame* picture) {
  if (outputFrame_ == nullptr) {
    MCLogPrintf("No output frame to put the picture in\n%s %d\n", __FILE__, __LINE__);
    return AVERROR(EINVAL);
  }
  const auto format = static_cast<AVPixelFormat>(picture->format);
  if (picture->width == outputFrame_->width && picture->height == outputFrame_->height &&
      format == outputFrame_->format) {
    // This copies the picture data only; EncodeFrame sets the timestamp later.
    return av_frame_copy(outputFrame_, picture);
  }
  int rc = 0;
  if (scaler_ == nullptr || picture->width != scalerWidth_ || picture->height != scalerHeight_ ||
      format != scalerFormat_) {
    rc = InitScaler(picture->width, picture->height, format);
  }
  if (rc < 0) return rc;
  rc = sws_scale(scaler_, picture->data, picture->linesize, 0, picture->height, outputFrame_->data,
                 outputFrame_->linesize);
  // sws_scale returns the number of lines it wrote, so zero means no picture was produced and is
  // turned into an error.
  if (rc <= 0) {
    MCLogPrintf("Could not scale the picture (error '%s')\n", MCErrorText(rc < 0 ? rc : AVERROR(EINVAL)).c_str());
    return rc < 0 ? rc : AVERROR(EINVAL);
  }
  return 0;
}

int TranslateVideo::DecodePacket(AVPacket* packet, const std::function<int(AVFrame*)>& take) {
  int rc = avcodec_send_packet(decoder_, packet);
  if (rc < 0 && rc != AVERROR_EOF) {
    MCLogPrintf("error send video packet\n%s %d\n", __FILE__, __LINE__);
    return rc;
  }
  while ((rc = avcodec_receive_frame(decoder_, decoded_)) >= 0) {
    rc = take(decoded_);
    // The same frame receives the next picture, so `take` may use it only during the call unless
    // it keeps a reference of its own.
    av_frame_unref(decoded_);
    if (rc < 0) return rc;
  }
  // Wanting more input is no failure; a real decode error ends the file.
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
  MCLogPrintf("decode video error\n%s %d\n", __FILE__, __LINE__);
  return rc;
}

int TranslateVideo::FilterEncode(AVFrame* frame, int64_t outTime) {
  // A frame whose time has already been filled is dropped.
  if (outTime < nextTime_ - frameTicks_ / 2) return 0;
  // The flag leaves the caller's reference in place, and DecodePacket releases it after the
  // callback. The output time comes from outTime, not from the timestamps the graph returns.
  int rc = av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc < 0) return rc;
  while ((rc = av_buffersink_get_frame(sink_, filtered_)) >= 0) {
    rc = FillOutputFrame(filtered_);
    av_frame_unref(filtered_);
    // Repeat the picture for every frame time up to its own.
    while (rc >= 0 && nextTime_ <= outTime + frameTicks_ / 2) {
      // With 40 ticks a frame and the next time at 120, a frame at 95 is dropped, while one at 205
      // is encoded at 120, 160 and 200 and leaves the next time at 240. A gap is thus filled with
      // the picture that ends it.
      rc = EncodeAndWrite(outputFrame_);
      nextTime_ += frameTicks_;
    }
    if (rc < 0) return rc;
  }
  return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? 0 : rc;
}

int TranslateVideo::EncodeFrame(AVFrame* frame) {
  if (frame != nullptr) {
    // No picture type is forced, so the encoder chooses its own.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    // The time is used here but not advanced. FilterEncode steps it after each picture; any other
    // caller of EncodeAndWrite has to do so through SetNextTime.
    frame->pts = nextTime_;
  }
  // The output frame is not reference-counted, so the encoder copies its data, and the same frame
  // can be refilled or sent again at once.
  const int rc = avcodec_send_frame(encoder_, frame);
  // Draining an encoder already drained is no failure.
  if (rc < 0 && !(frame == nullptr && rc == AVERROR_EOF)) {
    MCLogPrintf("Could not send packet for encoding (error '%s')\n", MCErrorText(rc).c_str());
    return rc;
  }
  return 0;
}

int TranslateVideo::EncodeAndWrite(AVFrame* frame) {
  if (encoder_ == nullptr) return AVERROR(EINVAL);
  int rc = EncodeFrame(frame);
  if (rc < 0) return rc;
  // One picture may yield no packet or several, because encoders can hold pictures back for
  // reordering.
  while ((rc = avcodec_receive_packet(encoder_, packet_)) >= 0) {
    AVStream* stream = output_->GetVideoStream();
    // One tick of 1/25 becomes 3600 in a stream time base of 1/90000.
    av_packet_rescale_ts(packet_, encoder_->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    rc = av_interleaved_write_frame(output_->FormatContext(), packet_);
    av_packet_unref(packet_);
    if (rc < 0) {
      MCLogPrintf("Could not write the picture (error '%s')\n", MCErrorText(rc).c_str());
      return rc;
    }
  }
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
  MCLogPrintf("Could not encode frame (error '%s')\n", MCErrorText(rc).c_str());
  return rc;
}

// The null frame releases the pictures the encoder still holds. It accepts no more afterwards, so
// this comes after the last source.
int TranslateVideo::FlushEncoder() { return EncodeAndWrite(nullptr); }
