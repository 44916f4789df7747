/*
 * Builds an FFmpeg filter chain step by step, then feeds it pictures and bitmap subtitles. Build
 * makes the source and the sink; each step links its filter behind end_ and moves end_ on, so the
 * order of calls is the order of filtering. Finish links the sink and configures the graph, after
 * which SendFrame can be used. width_ and height_ follow the picture's size along the chain,
 * because rotation and bitmap subtitles reckon from them. Without a graph the steps add nothing.
 */
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <string>

#include "mediaconvert/MCImageConvert.h"

namespace {

// A family name as fontconfig compares them: without blanks, in lower case.
std::string FamilyKey(const char* name) {
  std::string key;
  for (const char* c = name; *c; ++c) {
    // tolower is undefined for negative values, which a plain char gives for bytes above 127;
    // hence the cast.
    if (*c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return key;
}

// True when fontconfig holds a font of the family the pattern names (as
// the filter reads its font option: a fontconfig pattern such as
// "Noto Sans CJK SC" or "DejaVu Sans:bold"). fontconfig answers every
// request with some font; only a match of that family counts. A pattern
// without a family asks for no family in particular.
bool FontFamilyInstalled(const std::string& pattern) {
  if (!FcInit()) return false;
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (wanted == nullptr) return false;
  FcChar8* family = nullptr;
  // Starts out true when the pattern names no family, and the search below is then left out.
  bool installed = FcPatternGetString(wanted, FC_FAMILY, 0, &family) != FcResultMatch;
  if (!installed) {
    // Copied now because family points into the pattern, and the substitutions below may change
    // its family list.
    const std::string name = FamilyKey(reinterpret_cast<const char*>(family));
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcChar8* found = nullptr;
    // A font can carry several family names, for instance in different languages; one that agrees
    // is enough.
    for (int i = 0; match != nullptr && !installed && FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch;
         ++i) {
      installed = FamilyKey(reinterpret_cast<const char*>(found)) == name;
    }
    if (match != nullptr) FcPatternDestroy(match);
  }
  FcPatternDestroy(wanted);
  return installed;
}

}  // namespace

// A bare colon would end the argument and a quote would start quoted text. For example, it's:1
// becomes it\'s\:1.
std::string MCEscapeFilterArg(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ':' || c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

MCVideoFilterGraph::~MCVideoFilterGraph() {
  // The graph owns its filters, including the buffer sources the feeds point to; the subtitle
  // inputs are owned here.
  avfilter_graph_free(&graph_);
  for (SubtitleFeed& feed : subtitles_) delete feed.input;
}

int MCVideoFilterGraph::Build(int width, int height, AVRational timeBase) {
  const int rc = init_->BuildFilterGraph(&graph_, &source_, &sink_);
  // The first step links to the source itself. timeBase, kept below, must be that of the frames
  // given to SendFrame.
  end_ = source_;
  width_ = width;
  height_ = height;
  timeBase_ = timeBase;
  return rc;
}

// The counter is shared by the kinds of filter: an overlay chain that starts at 4 gets movie4,
// scale5 and overlay6.
std::string MCVideoFilterGraph::NextName(const char* kind) { return kind + std::to_string(counter_++); }

int MCVideoFilterGraph::AddFilter(const char* filter, const char* name, const std::string& args) {
  if (graph_ == nullptr) return 0;
  AVFilterContext* ctx = nullptr;
  int rc = avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter), name, args.empty() ? nullptr : args.c_str(),
                                        nullptr, graph_);
  if (rc < 0) return rc;
  rc = avfilter_link(end_, 0, ctx, 0);
  if (rc < 0) return rc;
  // Moves on only after the link has succeeded, so a failed step leaves the chain's end where it
  // was.
  end_ = ctx;
  return 0;
}

int MCVideoFilterGraph::AddCrop(int w, int h, int x, int y) {
  // Rounds down to even sizes, 641 to 640, since formats with halved chroma such as yuv420p need
  // them.
  w &= ~1;
  h &= ~1;
  const int rc = AddFilter(
      "crop", "crop", std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) + ":" + std::to_string(y));
  if (rc == 0) {
    width_ = w;
    height_ = h;
  }
  return rc;
}

// Loads a picture file, scales it and lays it over the chain. The two branches meet in the overlay
// filter, whose input 0 is the main picture and input 1 the one on top. The size of the chain does
// not change, so width_ and height_ stay.
int MCVideoFilterGraph::AddOverlayChain(const std::string& path, const std::string& scaleArgs,
                                        const std::string& overlayArgs) {
  if (graph_ == nullptr) return 0;
  AVFilterContext *movie = nullptr, *scale = nullptr, *overlay = nullptr;
  const std::string movieName = NextName("movie"), scaleName = NextName("scale"), overlayName = NextName("overlay");
  int rc = avfilter_graph_create_filter(&movie, avfilter_get_by_name("movie"), movieName.c_str(),
                                        MCEscapeFilterArg(path).c_str(), nullptr, graph_);
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), scaleName.c_str(), scaleArgs.c_str(),
                                      nullptr, graph_);
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&overlay, avfilter_get_by_name("overlay"), overlayName.c_str(),
                                      overlayArgs.c_str(), nullptr, graph_);
  if (rc >= 0) rc = avfilter_link(movie, 0, scale, 0);
  if (rc >= 0) rc = avfilter_link(scale, 0, overlay, 1);
  if (rc >= 0) rc = avfilter_link(end_, 0, overlay, 0);
  // A half-built chain is not used: end_ moves only when the filters and their three links are in
  // place.
  if (rc >= 0) end_ = overlay;
  return rc < 0 ? rc : 0;
}

int MCVideoFilterGraph::AddPictureOverlay(const std::string& path, int w, int h, int x, int y) {
  return AddOverlayChain(path, std::to_string(w) + ":" + std::to_string(h),
                         std::to_string(x) + ":" + std::to_string(y));
}

int MCVideoFilterGraph::AddWatermark(const std::string& path, int height, const std::string& position) {
  // A width of -1 makes the scale filter work it out from the height and the picture's own
  // proportions.
  return AddOverlayChain(path, "-1:" + std::to_string(height), position);
}

int MCVideoFilterGraph::AddText(const std::string& text, const std::string& fontFile, int size, int x, int y) {
  // The filter would quietly fall back on some other font: a file that
  // cannot be read is the caller's error.
  if (access(fontFile.c_str(), R_OK) != 0) return AVERROR(errno);
  return AddDrawText(text, "fontfile", fontFile, size, x, y);
}

int MCVideoFilterGraph::AddText(const std::string& text, const MCFontName& font, int size, int x, int y) {
  // As with a font file: the filter would draw with whatever font stands
  // in for a family that is not installed, boxes for every character it
  // lacks.
  if (!FontFamilyInstalled(font.family)) return AVERROR(ENOENT);
  return AddDrawText(text, "font", font.family, size, x, y);
}

// The options are set one by one rather than through an argument text: a
// text or a font path with quotes, colons or backslashes reaches the filter
// unchanged, with nothing to escape.
int MCVideoFilterGraph::AddDrawText(const std::string& text, const char* fontKey, const std::string& font, int size,
                                    int x, int y) {
  if (graph_ == nullptr) return 0;
  const AVFilter* drawtext = avfilter_get_by_name("drawtext");
  if (drawtext == nullptr) return AVERROR_FILTER_NOT_FOUND;
  AVFilterContext* ctx = avfilter_graph_alloc_filter(graph_, drawtext, NextName("drawtext").c_str());
  if (ctx == nullptr) return AVERROR(ENOMEM);
  // The options belong to the filter's private part, a child of ctx, and are found only with the
  // search flag.
  int rc = av_opt_set(ctx, fontKey, font.c_str(), AV_OPT_SEARCH_CHILDREN);
  if (rc >= 0) rc = av_opt_set(ctx, "text", text.c_str(), AV_OPT_SEARCH_CHILDREN);
  // Without this, drawtext would expand sequences that begin with a percent sign instead of
  // drawing them.
  if (rc >= 0) rc = av_opt_set(ctx, "expansion", "none", AV_OPT_SEARCH_CHILDREN);
  if (rc >= 0) rc = av_opt_set(ctx, "fontcolor", "0xFFFFFF@1", AV_OPT_SEARCH_CHILDREN);
  if (rc >= 0) rc = av_opt_set(ctx, "x", std::to_string(x).c_str(), AV_OPT_SEARCH_CHILDREN);
  if (rc >= 0) rc = av_opt_set(ctx, "y", std::to_string(y).c_str(), AV_OPT_SEARCH_CHILDREN);
  if (rc >= 0) rc = av_opt_set(ctx, "fontsize", std::to_string(size).c_str(), AV_OPT_SEARCH_CHILDREN);
  // Initialising reads the options, so they must be set before it.
  if (rc >= 0) rc = avfilter_init_str(ctx, nullptr);
  if (rc >= 0) rc = avfilter_link(end_, 0, ctx, 0);
  if (rc < 0) {
    // Also takes the filter out of the graph, so that a failed step leaves nothing unlinked
    // behind.
    avfilter_free(ctx);
    return rc;
  }
  end_ = ctx;
  return 0;
}

int MCVideoFilterGraph::AddPad(int w, int h, int x, int y) {
  const int rc = AddFilter(
      "pad", NextName("pad").c_str(),
      std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) + ":" + std::to_string(y) + ":black");
  if (rc == 0) {
    width_ = w;
    height_ = h;
  }
  return rc;
}

// Pass real sizes: w and h are recorded as they are, and a value such as -1 would upset later
// steps that reckon from width_ and height_.
int MCVideoFilterGraph::AddScale(int w, int h) {
  const int rc = AddFilter("scale", NextName("scale").c_str(), std::to_string(w) + ":" + std::to_string(h));
  if (rc == 0) {
    width_ = w;
    height_ = h;
  }
  return rc;
}

// Works out the box that holds the turned picture: 1920x1080 at 90 degrees gives 1080x1920, and at
// 45 degrees 2121x2121. Angles within one degree of a quarter or half turn use transpose or flips,
// which only move pixels, while the rotate filter has to interpolate. A negative angle such as -90
// matches none of these and goes to the rotate filter.
int MCVideoFilterGraph::AddRotation(double angle) {
  if (graph_ == nullptr) return 0;
  const double theta = angle * M_PI / 180.0;
  const int w = static_cast<int>(std::fabs(width_ * std::cos(theta)) + std::fabs(height_ * std::sin(theta)));
  const int h = static_cast<int>(std::fabs(width_ * std::sin(theta)) + std::fabs(height_ * std::cos(theta)));
  int rc = 0;
  if (std::fabs(angle - 90) <= 1) {
    rc = AddFilter("transpose", "transpose", "clock");
  } else if (std::fabs(angle - 180) <= 1) {
    rc = AddFilter("hflip", "hflip", "");
    // A half turn is a flip in both directions.
    if (rc == 0) rc = AddFilter("vflip", "vflip", "");
  } else if (std::fabs(angle - 270) <= 1) {
    rc = AddFilter("transpose", "transpose", "cclock");
  } else if (std::fabs(angle) > 1) {
    // Reached for the remaining angles above one degree; a smaller one adds no filter. out_w and
    // out_h keep the corners from being cut off.
    char args[128];
    snprintf(args, sizeof args, "%f*PI/180:out_w=%d:out_h=%d", angle, w, h);
    rc = AddFilter("rotate", "rotate", args);
  }
  if (rc == 0) {
    width_ = w;
    height_ = h;
  }
  return rc;
}

int MCVideoFilterGraph::AddSubtitles(const std::string& path, int width, int height, AVRational sampleAspect) {
  if (graph_ == nullptr) return 0;
  // The file is opened to learn its kind. Bitmap subtitles keep the input as a feed, while text
  // subtitles are drawn by the subtitles filter, which opens the path itself.
  auto* input = new MCSubtitleInput(path);
  int rc = input->Open();
  if (rc < 0) {
    delete input;
    return rc;
  }
  // Ownership of the input passes along here; AddBitmapSubtitles deletes it when it fails.
  if (input->IsBitmap()) return AddBitmapSubtitles(input, width, height, sampleAspect);
  delete input;
  return AddFilter("subtitles", NextName("subtitles").c_str(), MCEscapeFilterArg(path));
}

int MCVideoFilterGraph::AddBitmapSubtitles(MCSubtitleInput* input, int width, int height, AVRational sampleAspect) {
  // The canvas has the picture's display size.
  AVRational sar = sampleAspect;
  // An unknown aspect, such as 0/1, counts as square pixels.
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  const AVRational display = av_mul_q(sar, AVRational{width, height > 0 ? height : 1});
  // A 720x576 picture with a sample aspect of 16/15 has a display shape of 4:3, so the canvas
  // becomes 768x576.
  const int canvasWidth = static_cast<int>(av_rescale(height, display.num, display.den));
  int rc = input->OpenDecoder(canvasWidth, height);
  if (rc < 0) {
    delete input;
    return rc;
  }
  AVFilterContext *buffer = nullptr, *scale = nullptr, *overlay = nullptr;
  char args[256];
  // The time base is 1/1000000 because the canvases carry their pts in microseconds.
  snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", canvasWidth, height,
           AV_PIX_FMT_BGRA, 1, 1000000, 0, 1);
  const std::string bufferName = NextName("in"), scaleName = NextName("scale"), overlayName = NextName("overlay");
  // Brings the canvas to the size the chain has at this point, so the overlay at 0:0 covers the
  // whole picture.
  const std::string size = std::to_string(width_) + ":" + std::to_string(height_);
  rc = avfilter_graph_create_filter(&buffer, avfilter_get_by_name("buffer"), bufferName.c_str(), args, nullptr, graph_);
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), scaleName.c_str(), size.c_str(), nullptr,
                                      graph_);
  if (rc >= 0)
    rc = avfilter_graph_create_filter(&overlay, avfilter_get_by_name("overlay"), overlayName.c_str(), "0:0", nullptr,
                                      graph_);
  if (rc >= 0) rc = avfilter_link(buffer, 0, scale, 0);
  if (rc >= 0) rc = avfilter_link(scale, 0, overlay, 1);
  if (rc >= 0) rc = avfilter_link(end_, 0, overlay, 0);
  if (rc < 0) {
    delete input;
    return rc;
  }
  end_ = overlay;
  // From here the destructor frees the input. An end of -1 lies before a picture at time 0, so
  // that picture already makes FeedSubtitles read the first subtitle.
  subtitles_.push_back(SubtitleFeed{input, buffer, -1, false});
  return 0;
}

int MCVideoFilterGraph::FeedSubtitles(SubtitleFeed& feed, int64_t t) {
  // Each subtitle goes in as its canvas at its start and a blank canvas at
  // its end, so the overlay never waits for the next one to know where the
  // last one stops.
  while (!feed.ended && feed.shownEnd < t) {
    AVFrame* canvas = av_frame_alloc();
    if (canvas == nullptr) return AVERROR(ENOMEM);
    int rc = feed.input->Update(canvas);
    if (rc < 0) {
      av_frame_free(&canvas);
      // Set for a failure as well as for the end, so a broken file is reported once and not read
      // again.
      feed.ended = true;
      // The feed's end must reach the overlay, or it waits on it for ever.
      const int closed = av_buffersrc_add_frame(feed.source, nullptr);
      if (rc != AVERROR_EOF) return rc;
      return closed < 0 ? closed : 0;
    }
    const int64_t end = canvas->pts + canvas->pkt_duration;
    // The subtitle was over before this picture, so it is passed over without reaching the
    // overlay.
    if (end < t) {
      av_frame_free(&canvas);
      continue;
    }
    // Subtitles that overlap follow each other on the canvas.
    if (canvas->pts < feed.shownEnd) canvas->pts = feed.shownEnd;
    // Made before the canvas is sent: the buffer source takes over the canvas's contents and
    // resets it, so its width and height would be gone.
    AVFrame* blank = av_frame_alloc();
    rc = blank ? MCSubtitleInput::BlankCanvas(canvas->width, canvas->height, blank) : AVERROR(ENOMEM);
    if (rc >= 0) rc = av_buffersrc_add_frame(feed.source, canvas);
    if (rc >= 0) {
      blank->pts = end;
      rc = av_buffersrc_add_frame(feed.source, blank);
    }
    av_frame_free(&canvas);
    av_frame_free(&blank);
    if (rc < 0) return rc;
    // The next overlapping subtitle is moved to this time, which keeps the pts of the feed from
    // going backwards.
    feed.shownEnd = end;
  }
  return 0;
}

// Reduces the picture to a palette. A palette file is used for the whole stream; without one, the
// picture is split so that one branch makes the palette and the other is drawn with it. In both
// cases paletteuse takes the picture at input 0 and the palette at input 1.
int MCVideoFilterGraph::AddPalette(const std::string& palettePath) {
  if (graph_ == nullptr) return 0;
  AVFilterContext *use = nullptr, *movie = nullptr, *split = nullptr, *gen = nullptr;
  int rc;
  if (!palettePath.empty()) {
    rc = avfilter_graph_create_filter(&movie, avfilter_get_by_name("movie"), "moviepal",
                                      MCEscapeFilterArg(palettePath).c_str(), nullptr, graph_);
    if (rc >= 0)
      rc = avfilter_graph_create_filter(&use, avfilter_get_by_name("paletteuse"), "paletteuse", "diff_mode=rectangle",
                                        nullptr, graph_);
    if (rc >= 0) rc = avfilter_link(end_, 0, use, 0);
    if (rc >= 0) rc = avfilter_link(movie, 0, use, 1);
  } else {
    rc = avfilter_graph_create_filter(&split, avfilter_get_by_name("split"), "split", nullptr, nullptr, graph_);
    if (rc >= 0)
      rc = avfilter_graph_create_filter(&gen, avfilter_get_by_name("palettegen"), "palettegen", "stats_mode=single",
                                        nullptr, graph_);
    if (rc >= 0)
      rc = avfilter_graph_create_filter(&use, avfilter_get_by_name("paletteuse"), "paletteuse", "new=1", nullptr,
                                        graph_);
    if (rc >= 0) rc = avfilter_link(end_, 0, split, 0);
    if (rc >= 0) rc = avfilter_link(split, 0, gen, 0);
    if (rc >= 0) rc = avfilter_link(split, 1, use, 0);
    if (rc >= 0) rc = avfilter_link(gen, 0, use, 1);
  }
  if (rc >= 0) end_ = use;
  return rc < 0 ? rc : 0;
}

// Must follow the last step, since configuring settles sizes and formats over the whole graph.
// Unlike the steps before it, it fails when there is no graph.
int MCVideoFilterGraph::Finish() {
  if (graph_ == nullptr) return AVERROR(EINVAL);
  int rc = avfilter_link(end_, 0, sink_, 0);
  if (rc >= 0) rc = avfilter_graph_config(graph_, nullptr);
  if (rc >= 0) configured_ = true;
  return rc;
}

int MCVideoFilterGraph::SendFrame(AVFrame* frame) {
  if (source_ == nullptr) return AVERROR(EINVAL);
  const bool picture = frame != nullptr && frame->pts != AV_NOPTS_VALUE;
  // Worked out before the frame is handed over, as the source resets it. At the end of the input,
  // a null frame, t is INT64_MAX: FeedSubtitles then reads each feed to its end, passing over what
  // is left, and closes it.
  const int64_t t = picture ? av_rescale_q(frame->pts, timeBase_, AVRational{1, AV_TIME_BASE}) : INT64_MAX;
  int rc = av_buffersrc_add_frame(source_, frame);
  if (rc < 0) return rc;
  // A subtitle feed that has ended, or failed, leaves the picture as it is.
  for (SubtitleFeed& feed : subtitles_) {
    const int fed = FeedSubtitles(feed, t);
    // The picture is already in the graph at this point, and the other feeds still get their turn;
    // the last failure is the one returned.
    if (fed < 0) rc = fed;
  }
  return rc;
}

// Lists the filters as instance name, equals sign and filter type, for example
// crop=crop;scale0=scale; and gives an empty text when there is no graph.
std::string MCVideoFilterGraph::Describe() const {
  std::string text;
  if (graph_ == nullptr) return text;
  for (unsigned i = 0; i < graph_->nb_filters; ++i) {
    const AVFilterContext* f = graph_->filters[i];
    text += std::string(f->name) + "=" + f->filter->name + ";";
  }
  return text;
}
