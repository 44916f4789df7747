// What a keystroke costs the text engine as the text grows: 10,000
// characters typed into a multi-line field (a break every 80), each
// keystroke handled and then its repaint drawn on an 800x600 surface, as a
// host window would. Prints milliseconds per keystroke over the first 500
// and the last 500, and their ratio, without and with word wrap, for plain
// characters and for breaks apart (a break at the end of a long text
// scrolls the view, which repaints all of it); a ratio near 1 means a
// keystroke costs its line, not the text. Then one line of 10,000, 100,000
// and 1,000,000 characters: milliseconds per key typed into it (at its end
// and in its middle, without and with word wrap): the median key, the 99th
// percentile and the worst, and the ratio of the longest line's worst key
// to the shortest's; then a wrapped paragraph edited in its middle for
// text without spaces, the sentence and repeated words, each kind's median
// key against the sentence's. A ratio near 1 means a key costs what it
// changed, not its line. Last, the moves after
// keys in the middle of a long wrapped paragraph (Ctrl+End, a scroll-bar
// drag, a click, Page Down) against the same moves at 10,000 characters.
//
//   edit_engine_bench [characters]     the keystrokes (default 10000)
//   edit_engine_bench long             the long lines and the wrapped paragraph
//   edit_engine_bench wrapped          the wrapped paragraph by kind of text only
//   edit_engine_bench moves            the moves after editing only
//   edit_engine_bench all              everything above
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figure_line.h"
#include "gdi/GdiCairo.h"
#include "richedit/keystate.h"
#include "richedit/textserv.h"
#include "support/RecordingTextHost.h"
#include "win32/user32.h"

namespace {

using test_support::RecordingTextHost;

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

bool isBreak(int i) { return i % 80 == 79; }

struct Engine {
  RecordingTextHost host;
  ITextServices* services = nullptr;
  cairo_surface_t* surface = nullptr;
  HDC dc = nullptr;

  explicit Engine(DWORD bits) {
    host.bits = bits;
    host.client = RECT{0, 0, 800, 600};
    host.insetHiMetric = RECT{53, 53, 53, 53};  // 2 px
    host.maxLength = 4000000;
    host.scrollBars = 0x200000;  // WS_VSCROLL
    IUnknown* unknown = nullptr;
    CreateTextServices(nullptr, &host, &unknown);
    unknown->QueryInterface(IID_ITextServices, reinterpret_cast<void**>(&services));
    unknown->Release();
    services->OnTxInPlaceActivate(&host.client);
    LRESULT result = 0;
    services->TxSendMessage(WM_SETFOCUS, 0, 0, &result);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    dc = GdiCreateSurfaceDC(surface);
  }
  ~Engine() {
    DeleteDC(dc);
    cairo_surface_destroy(surface);
    services->Release();
  }
  LRESULT send(UINT msg, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    services->TxSendMessage(msg, w, l, &result);
    return result;
  }
  // One key handled and its repaint drawn, as a host window would.
  double key(wchar_t ch) { return step(WM_CHAR, ch, 1); }
  // One message handled and its repaint drawn.
  double step(UINT msg, WPARAM w, LPARAM l) {
    const RECTL bounds{0, 0, 800, 600};
    // Only this step's repaints; what the host records of earlier keys is
    // let go, so the records do not grow with the text.
    host.invalidated.clear();
    host.scrollCalls.clear();
    host.notices.clear();
    const auto t0 = std::chrono::steady_clock::now();
    send(msg, w, l);
    if (!host.invalidated.empty()) {
      RECT update = host.invalidated.front();
      for (const RECT& r : host.invalidated) UnionRect(&update, &update, &r);
      // The host clears what it repaints: the text draws over a fresh background.
      cairo_t* cr = cairo_create(surface);
      cairo_rectangle(cr, update.left, update.top, update.right - update.left, update.bottom - update.top);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
      cairo_destroy(cr);
      services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, &update, nullptr, 0,
                       TXTVIEW_ACTIVE);
      cairo_surface_flush(surface);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
};

// Milliseconds for each keystroke of one run.
std::vector<double> run(bool wrap, int characters) {
  Engine engine(TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | (wrap ? TXTBIT_WORDWRAP : 0));
  const wchar_t* sample = L"The quick brown fox jumps over the lazy dog 录音 1234567890 ";
  const size_t sampleLength = wcslen(sample);
  std::vector<double> times;
  times.reserve(static_cast<size_t>(characters));
  for (int i = 0; i < characters; ++i)
    times.push_back(engine.key(isBreak(i) ? L'\r' : sample[static_cast<size_t>(i) % sampleLength]));
  return times;
}

// Mean over keystrokes [from, to) that are (or are not) breaks.
double meanOf(const std::vector<double>& times, int from, int to, bool breaks) {
  std::vector<double> picked;
  for (int i = from; i < to; ++i)
    if (isBreak(i) == breaks) picked.push_back(times[static_cast<size_t>(i)]);
  return mean(picked);
}

// What keys typed into a long line cost: the median key, the 99th
// percentile and the worst, each the best of three runs (a busy machine
// slows single keys of any run).
struct KeyCosts {
  double median = 1e9, p99 = 1e9, worst = 1e9;
};

// One line of `length` characters repeating `unit`, keys of `unit` typed
// into it at its end or in its middle: 200 keys, best of three runs.
KeyCosts longLineKeys(const wchar_t* unit, bool wrap, long length, bool middle) {
  constexpr int keys = 200;
  const std::wstring pattern(unit);
  std::wstring line;
  line.reserve(static_cast<size_t>(length) + pattern.size());
  while (static_cast<long>(line.size()) < length) line += pattern;
  line.resize(static_cast<size_t>(length));
  KeyCosts best;
  for (int run = 0; run < 3; ++run) {
    Engine engine(TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | (wrap ? TXTBIT_WORDWRAP : 0));
    engine.send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.c_str()));
    const long at = middle ? length / 2 : length;
    engine.send(EM_SETSEL, static_cast<WPARAM>(at), at);
    engine.key(L'x');  // the caret's view scrolled into place
    std::vector<double> times;
    for (int k = 0; k < keys; ++k) times.push_back(engine.key(pattern[static_cast<size_t>(k) % pattern.size()]));
    std::sort(times.begin(), times.end());
    best.median = std::min(best.median, times[keys / 2]);
    best.p99 = std::min(best.p99, times[keys * 99 / 100]);
    best.worst = std::min(best.worst, times.back());
  }
  return best;
}

const wchar_t* const kSentence = L"The quick brown fox jumps over the lazy dog 录音 1234567890 ";

// A wrapped paragraph edited in its middle, by what its text is like:
// text without spaces (a pasted address or key) and text repeating with
// the line's period never meet their old lines again after a key. A key
// costs what the line it changes costs: against a key among words at the
// same length, the median key of each kind (at most 2).
void benchWrappedKinds() {
  const long lengths[] = {10000, 100000, 1000000};
  struct Kind {
    const char* name;
    const wchar_t* unit;
  } kinds[] = {
      {"sentence", kSentence}, {"no spaces", L"k7QzR2mXa9VbT4wLc8NdY3pHe6FjU1sGo5"}, {"repeated words", L"word "}};
  std::printf(
      "\nwrapped, caret in the middle; ms per key: median / 99th percentile / worst of 200;\n"
      "ratio: 1,000,000 to 10,000 of the 99th percentile and of the worst (flat: at most 2);\n"
      "then the median key against the sentence's at 10,000 / 100,000 / 1,000,000 (at most 2)\n");
  std::printf("%-15s %-22s %-22s %-22s %6s %6s   %-20s\n", "text", "10,000", "100,000", "1,000,000", "p99", "worst",
              "median / sentence's");
  KeyCosts words[3];
  double steepest = 0;
  const char* steepestKind = "";
  for (const Kind& kind : kinds) {
    KeyCosts c[3];
    for (int i = 0; i < 3; ++i) c[i] = longLineKeys(kind.unit, true, lengths[i], true);
    if (kind.unit == kSentence)
      for (int i = 0; i < 3; ++i) words[i] = c[i];
    const double p99Ratio = c[2].p99 / c[0].p99, worstRatio = c[2].worst / c[0].worst;
    std::printf("%-15s", kind.name);
    for (const KeyCosts& k : c) std::printf(" %6.3f %6.3f %7.3f", k.median, k.p99, k.worst);
    std::printf(" %6.2f %6.2f  ", p99Ratio, worstRatio);
    bool near = true;
    for (int i = 0; i < 3; ++i) {
      const double r = c[i].median / words[i].median;
      near = near && r <= 2;
      std::printf(" %6.2f", r);
    }
    std::printf("%s%s\n", p99Ratio <= 2 && worstRatio <= 2 ? "" : "  NOT FLAT", near ? "" : "  DEARER THAN WORDS");
    std::fflush(stdout);
    if (p99Ratio > steepest) steepest = p99Ratio, steepestKind = kind.name;
  }
  PrintFigure("text engine: a key in the middle of a wrapped paragraph, 1,000,000 against 10,000 characters",
              FigureText("x%.2f (99th percentile, the steepest kind of text: %s)", steepest, steepestKind),
              FigureText("the same key at 10,000 characters: sentence %.3f ms (median)", words[0].median), "at most 2");
}

void benchLongLines() {
  const long lengths[] = {10000, 100000, 1000000};
  std::printf(
      "\nkeys typed into one line of 10,000 / 100,000 / 1,000,000 characters (the bench's\n"
      "sentence); ms per key: median / 99th percentile / worst of 200, each best of 3 runs;\n"
      "ratio: 1,000,000 to 10,000 of the worst\n");
  std::printf("%-5s %-7s %-22s %-22s %-22s %6s\n", "wrap", "where", "10,000", "100,000", "1,000,000", "ratio");
  double steepest = 0, steepestBase = 0;
  std::string steepestWhere;
  for (bool wrap : {false, true}) {
    for (bool middle : {false, true}) {
      KeyCosts c[3];
      for (int i = 0; i < 3; ++i) c[i] = longLineKeys(kSentence, wrap, lengths[i], middle);
      std::printf("%-5s %-7s", wrap ? "on" : "off", middle ? "middle" : "end");
      for (const KeyCosts& k : c) std::printf(" %6.3f %6.3f %7.3f", k.median, k.p99, k.worst);
      std::printf(" %6.2f\n", c[2].worst / c[0].worst);
      std::fflush(stdout);
      if (c[2].worst / c[0].worst > steepest) {
        steepest = c[2].worst / c[0].worst, steepestBase = c[0].worst;
        steepestWhere = std::string(wrap ? "wrapped" : "unwrapped") + ", at the " + (middle ? "middle" : "end");
      }
    }
  }
  PrintFigure("text engine: a key typed into one line, 1,000,000 against 10,000 characters (the worst key)",
              FigureText("x%.2f (%s, the steepest case)", steepest, steepestWhere.c_str()),
              FigureText("the same case at 10,000 characters: %.3f ms", steepestBase), "none set");
  benchWrappedKinds();
}
// The keys held down for the engine: the bench has no keyboard.
bool g_control = false;
SHORT heldKeyState(int vk) { return vk == VK_CONTROL && g_control ? static_cast<SHORT>(0x8000) : 0; }

// The moves after keys typed in the middle of a wrapped paragraph, each
// handled and its repaint drawn (ms, best of three runs): the first
// Ctrl+End; after more keys there, a scroll-bar drag three quarters down,
// a click in the view there and a Page Down.
struct MoveCosts {
  double ctrlEnd = 1e9, drag = 1e9, click = 1e9, pageDown = 1e9;
};

MoveCosts movesAfterEditing(const wchar_t* unit, long length) {
  const std::wstring pattern(unit);
  std::wstring line;
  line.reserve(static_cast<size_t>(length) + pattern.size());
  while (static_cast<long>(line.size()) < length) line += pattern;
  line.resize(static_cast<size_t>(length));
  MoveCosts best;
  auto typeInTheMiddle = [&](Engine& engine) {
    engine.send(EM_SETSEL, static_cast<WPARAM>(length / 2), length / 2);
    for (int k = 0; k < 20; ++k) engine.key(pattern[static_cast<size_t>(k) % pattern.size()]);
  };
  for (int run = 0; run < 3; ++run) {
    Engine engine(TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP);
    engine.send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.c_str()));
    typeInTheMiddle(engine);
    g_control = true;
    best.ctrlEnd = std::min(best.ctrlEnd, engine.step(WM_KEYDOWN, VK_END, 0));
    g_control = false;
    typeInTheMiddle(engine);
    LONG max = 0, page = 0;
    engine.services->TxGetVScroll(nullptr, &max, nullptr, &page, nullptr);
    // Three quarters of the way (a scroll message carries 16 bits: at most
    // 65,535 pixels down), where a Page Down still has room at 10,000.
    const WORD thumb = static_cast<WORD>(std::min<LONG>(0xFFFF, (max - page) / 4 * 3));
    best.drag = std::min(best.drag, engine.step(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, thumb), 0));
    best.click = std::min(best.click, engine.step(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200)));
    engine.send(WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    best.pageDown = std::min(best.pageDown, engine.step(WM_KEYDOWN, VK_NEXT, 0));
  }
  return best;
}

void benchMovesAfterEditing() {
  TextServicesSetKeyStateReader(&heldKeyState);
  const long lengths[] = {10000, 100000, 1000000};
  struct Kind {
    const char* name;
    const wchar_t* unit;
  } kinds[] = {
      {"no spaces", L"k7QzR2mXa9VbT4wLc8NdY3pHe6FjU1sGo5"}, {"sentence", kSentence}, {"repeated words", L"word "}};
  std::printf(
      "\nwrapped, after 20 keys in the middle: ms per move, best of 3 runs, at 10,000 / 100,000 /\n"
      "1,000,000 characters; ratios 100,000 and 1,000,000 to 10,000 (flat: at most 2)\n");
  std::printf("%-15s %-10s %9s %9s %9s %6s %6s\n", "text", "move", "10,000", "100,000", "1,000,000", "100k", "1M");
  double steepest = 0, steepestBase = 0;
  std::string steepestMove;
  for (const Kind& kind : kinds) {
    MoveCosts c[3];
    for (int i = 0; i < 3; ++i) c[i] = movesAfterEditing(kind.unit, lengths[i]);
    struct Row {
      const char* name;
      double MoveCosts::*cost;
    } rows[] = {{"ctrl+end", &MoveCosts::ctrlEnd},
                {"drag", &MoveCosts::drag},
                {"click", &MoveCosts::click},
                {"page down", &MoveCosts::pageDown}};
    for (const Row& row : rows) {
      const double r100 = c[1].*row.cost / c[0].*row.cost, r1m = c[2].*row.cost / c[0].*row.cost;
      std::printf("%-15s %-10s %9.3f %9.3f %9.3f %6.2f %6.2f%s\n", kind.name, row.name, c[0].*row.cost, c[1].*row.cost,
                  c[2].*row.cost, r100, r1m, r100 <= 2 && r1m <= 2 ? "" : "  NOT FLAT");
      std::fflush(stdout);
      if (std::max(r100, r1m) > steepest) {
        steepest = std::max(r100, r1m), steepestBase = c[0].*row.cost;
        steepestMove = std::string(row.name) + ", " + kind.name;
      }
    }
  }
  PrintFigure("text engine: a move after keys in a long wrapped paragraph, against 10,000 characters",
              FigureText("x%.2f (%s, the steepest move)", steepest, steepestMove.c_str()),
              FigureText("the same move at 10,000 characters: %.3f ms", steepestBase), "at most 2");
  TextServicesSetKeyStateReader(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "long") {
    benchLongLines();
    return 0;
  }
  if (mode == "wrapped") {
    benchWrappedKinds();
    return 0;
  }
  if (mode == "moves") {
    benchMovesAfterEditing();
    return 0;
  }
  const bool all = mode == "all";
  const int characters = argc > 1 && !all ? std::max(1000, std::atoi(argv[1])) : 10000;
  const int repeats = 3;
  std::printf(
      "%d keystrokes into an 800x600 multi-line field (a break every 80), each handled and its\n"
      "repaint drawn; per keystroke the best of %d runs, in ms\n",
      characters, repeats);
  std::printf("%-5s %-11s %10s %10s %7s\n", "wrap", "keystrokes", "first 500", "last 500", "ratio");
  double firstOf[2] = {0, 0}, ratioOf[2] = {0, 0};
  for (bool wrap : {false, true}) {
    run(wrap, 600);  // warm the font caches
    std::vector<double> best = run(wrap, characters);
    for (int r = 1; r < repeats; ++r) {
      const std::vector<double> again = run(wrap, characters);
      for (size_t i = 0; i < best.size(); ++i) best[i] = std::min(best[i], again[i]);
    }
    const int lastFrom = characters - 500;
    const double firstChars = meanOf(best, 0, 500, false), lastChars = meanOf(best, lastFrom, characters, false);
    const double firstBreaks = meanOf(best, 0, 500, true), lastBreaks = meanOf(best, lastFrom, characters, true);
    std::vector<double> all(best.begin(), best.begin() + 500), tail(best.begin() + lastFrom, best.end());
    const double firstAll = mean(all), lastAll = mean(tail);
    const char* w = wrap ? "on" : "off";
    std::printf("%-5s %-11s %10.4f %10.4f %7.2f\n", w, "characters", firstChars, lastChars, lastChars / firstChars);
    std::printf("%-5s %-11s %10.4f %10.4f %7.2f\n", w, "breaks", firstBreaks, lastBreaks, lastBreaks / firstBreaks);
    std::printf("%-5s %-11s %10.4f %10.4f %7.2f\n", w, "all", firstAll, lastAll, lastAll / firstAll);
    firstOf[wrap] = firstAll, ratioOf[wrap] = lastAll / firstAll;
  }
  PrintFigure(FigureText("text engine: a keystroke at the end of %d characters, the last 500 against the first 500",
                         characters),
              FigureText("x%.2f unwrapped, x%.2f wrapped", ratioOf[0], ratioOf[1]),
              FigureText("the first 500: %.4f ms a keystroke unwrapped, %.4f wrapped", firstOf[0], firstOf[1]),
              "at most 2");
  if (all) {
    benchLongLines();
    benchMovesAfterEditing();
  }
  return 0;
}
