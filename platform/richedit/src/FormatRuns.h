// Character formats over ranges of the text: runs that together cover it,
// each with the attributes set on it over the text's default format. A
// replace shifts and cuts them (inserted text takes the format of the
// character before it), a format applied to a range splits the runs at its
// ends, and neighbours that end up alike merge. Positions are the text
// store's.
#pragma once

#include <string>
#include <vector>

#include "richedit/richedit.h"

namespace richedit {

// The attributes a run sets; those outside `mask` (CFM_BOLD, CFM_ITALIC,
// CFM_UNDERLINE, CFM_STRIKEOUT, CFM_COLOR, CFM_SIZE, CFM_FACE) follow the
// default format.
struct RunFormat {
  DWORD mask = 0;
  DWORD effects = 0;  // CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT, CFE_AUTOCOLOR
  COLORREF color = 0;
  LONG height = 0;  // twips
  std::wstring face;
  bool operator==(const RunFormat& other) const;
  bool operator!=(const RunFormat& other) const { return !(*this == other); }
};

struct FormatRun {
  long length = 0;
  RunFormat format;
  bool operator==(const FormatRun& other) const { return length == other.length && format == other.format; }
};

// The largest font height a run may take, in twips (1638 points): Pango
// and the GDI layer take sizes as ints of finer units, and no field draws
// a line taller than that.
constexpr LONG kMaxRunHeight = 32760;
// A height held to what the field can draw, its sign and 0 ("the
// default") kept.
LONG clampRunHeight(LONG twips);

// The attributes runs may carry.
constexpr DWORD kRunMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE;

class FormatRuns {
 public:
  // One plain run over `length` positions.
  void reset(long length);
  long length() const;
  const std::vector<FormatRun>& runs() const { return runs_; }

  // `removed` positions at `start` were replaced by `inserted` ones, which
  // take the format of the position before `start` (at 0: after it).
  void replaced(long start, long removed, long inserted);
  // The runs over [start, end), and putting such runs back over the same
  // number of positions at `start` (undo of a deletion or of a format).
  std::vector<FormatRun> slice(long start, long end) const;
  void restore(long start, const std::vector<FormatRun>& runs);
  // Sets the attributes of `format` that its mask names over [start, end).
  void apply(long start, long end, const CHARFORMAT2W& format);
  // The format over [start, end) (an empty range: the format typing there
  // takes) on top of `base`: the answer's mask keeps what is the same over
  // the whole range.
  CHARFORMAT2W query(long start, long end, const CHARFORMAT2W& base) const;
  // The run format at a position (the last one at the end).
  const RunFormat& at(long pos) const;
  // The format text typed at a position takes: the character's before it
  // (at 0: after it).
  const RunFormat& typedAt(long pos) const { return at(pos > 0 ? pos - 1 : pos); }

 private:
  // Splits so that a run starts at `pos`; answers that run's index.
  size_t split(long pos);
  void merge();

  std::vector<FormatRun> runs_{FormatRun{}};
};

// A run's attributes over the default format.
CHARFORMAT2W effectiveFormat(const RunFormat& run, const CHARFORMAT2W& base);
// `run` with the attributes `format`'s mask names set from it.
RunFormat withFormat(RunFormat run, const CHARFORMAT2W& format);

}  // namespace richedit
