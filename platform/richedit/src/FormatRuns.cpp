/*
 * Keeps character formats as a list of run lengths with no stored positions, so lookups walk from
 * the front adding lengths up. An edit splits the runs at both ends of its range, changes the
 * whole runs in between and merges again. Between calls the list is never empty, equal neighbours
 * are joined, and a run of length 0 stands only alone, for an empty text. The free functions carry
 * attributes from a format record into a run and lay a run over the default format.
 */
#include "FormatRuns.h"

#include <algorithm>
#include <cwchar>

namespace richedit {
namespace {

// Each row pairs an attribute's mask bit with its effect bit. Automatic colour is left out because
// it has to be handled together with the colour value.
constexpr DWORD kEffectMasks[][2] = {
    {CFM_BOLD, CFE_BOLD}, {CFM_ITALIC, CFE_ITALIC}, {CFM_UNDERLINE, CFE_UNDERLINE}, {CFM_STRIKEOUT, CFE_STRIKEOUT}};

}  // namespace

// Values whose mask bit is clear are ignored, so leftovers in them do not keep two runs from
// merging.
bool RunFormat::operator==(const RunFormat& o) const {
  if (mask != o.mask) return false;
  for (const auto& [m, e] : kEffectMasks)
    if ((mask & m) && (effects & e) != (o.effects & e)) return false;
  if (mask & CFM_COLOR) {
    // Runs in the automatic colour look alike whatever colour they carry.
    const bool autoColor = (effects & CFE_AUTOCOLOR) != 0;
    if (autoColor != ((o.effects & CFE_AUTOCOLOR) != 0)) return false;
    if (!autoColor && color != o.color) return false;
  }
  if ((mask & CFM_SIZE) && height != o.height) return false;
  if ((mask & CFM_FACE) && face != o.face) return false;
  return true;
}

LONG clampRunHeight(LONG twips) { return std::clamp(twips, -kMaxRunHeight, kMaxRunHeight); }

CHARFORMAT2W effectiveFormat(const RunFormat& run, const CHARFORMAT2W& base) {
  CHARFORMAT2W f = base;
  for (const auto& [m, e] : kEffectMasks)
    if (run.mask & m) f.dwEffects = (f.dwEffects & ~e) | (run.effects & e);
  if (run.mask & CFM_COLOR) {
    f.crTextColor = run.color;
    f.dwEffects = (f.dwEffects & ~CFE_AUTOCOLOR) | (run.effects & CFE_AUTOCOLOR);
  }
  if (run.mask & CFM_SIZE) f.yHeight = run.height;
  if (run.mask & CFM_FACE) {
    // At most LF_FACESIZE - 1 characters are copied, so the last slot stays zero and the name is
    // always terminated.
    std::wmemset(f.szFaceName, 0, LF_FACESIZE);
    std::wcsncpy(f.szFaceName, run.face.c_str(), LF_FACESIZE - 1);
  }
  f.dwMask |= run.mask;
  return f;
}

RunFormat withFormat(RunFormat f, const CHARFORMAT2W& format) {
  const DWORD mask = format.dwMask & kRunMask;
  for (const auto& [m, e] : kEffectMasks)
    if (mask & m) f.effects = (f.effects & ~e) | (format.dwEffects & e);
  if (mask & CFM_COLOR) {
    f.effects = (f.effects & ~CFE_AUTOCOLOR) | (format.dwEffects & CFE_AUTOCOLOR);
    // Automatic runs store colour 0, and other colours keep their low 24 bits: 0x01FF8000 becomes
    // 0xFF8000.
    f.color = (f.effects & CFE_AUTOCOLOR) ? 0 : format.crTextColor & 0xFFFFFF;
  }
  if (mask & CFM_SIZE) f.height = clampRunHeight(format.yHeight);
  // The name may fill the array without a terminator, hence the bounded length.
  if (mask & CFM_FACE) f.face.assign(format.szFaceName, wcsnlen(format.szFaceName, LF_FACESIZE));
  // Bits are only added: once set on a run, an attribute no longer follows the default format.
  f.mask |= mask;
  return f;
}

void FormatRuns::reset(long length) { runs_ = {FormatRun{length, RunFormat{}}}; }

long FormatRuns::length() const {
  long total = 0;
  for (const FormatRun& r : runs_) total += r.length;
  return total;
}

// With runs of 5 and 3, split(7) leaves 5, 2 and 1 and answers 2. A position at the end answers
// the run count, which serves as an end index.
size_t FormatRuns::split(long pos) {
  long start = 0;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (pos == start) return i;
    if (pos < start + runs_[i].length) {
      FormatRun tail{start + runs_[i].length - pos, runs_[i].format};
      runs_[i].length = pos - start;
      runs_.insert(runs_.begin() + static_cast<long>(i) + 1, tail);
      return i + 1;
    }
    start += runs_[i].length;
  }
  return runs_.size();
}

// When all runs are empty, none has been moved from, so the front one's format is still there to
// keep.
void FormatRuns::merge() {
  std::vector<FormatRun> merged;
  merged.reserve(runs_.size());
  for (FormatRun& r : runs_) {
    if (r.length <= 0) continue;
    if (!merged.empty() && merged.back().format == r.format) merged.back().length += r.length;
    else merged.push_back(std::move(r));
  }
  // An empty text keeps the format its typing takes.
  if (merged.empty()) merged.push_back(FormatRun{0, runs_.empty() ? RunFormat{} : runs_.front().format});
  runs_ = std::move(merged);
}

const RunFormat& FormatRuns::at(long pos) const {
  long start = 0;
  for (const FormatRun& r : runs_) {
    if (pos < start + r.length) return r.format;
    start += r.length;
  }
  return runs_.back().format;
}

void FormatRuns::replaced(long start, long removed, long inserted) {
  // Has to be a copy taken first: typedAt answers a reference into runs_, which the split and
  // erase below can invalidate. With 3 bold and 4 plain positions, replaced(3, 2, 5) gives 8 bold
  // and 2 plain.
  const RunFormat typed = typedAt(start);
  const size_t first = split(start);
  // The later end is split second, since a split there leaves the index in `first` valid; the
  // other order would shift it.
  const size_t last = split(start + removed);
  runs_.erase(runs_.begin() + static_cast<long>(first), runs_.begin() + static_cast<long>(last));
  if (inserted > 0) runs_.insert(runs_.begin() + static_cast<long>(first), FormatRun{inserted, typed});
  merge();
}

std::vector<FormatRun> FormatRuns::slice(long start, long end) const {
  std::vector<FormatRun> out;
  long at = 0;
  for (const FormatRun& r : runs_) {
    // Clips each run to the range: runs of 5 and 3 sliced over [4, 7) give lengths 1 and 2.
    const long from = std::max(start, at), to = std::min(end, at + r.length);
    if (from < to) out.push_back(FormatRun{to - from, r.format});
    at += r.length;
  }
  return out;
}

void FormatRuns::restore(long start, const std::vector<FormatRun>& runs) {
  long length = 0;
  for (const FormatRun& r : runs) length += r.length;
  const size_t first = split(start);
  const size_t last = split(start + length);
  runs_.erase(runs_.begin() + static_cast<long>(first), runs_.begin() + static_cast<long>(last));
  runs_.insert(runs_.begin() + static_cast<long>(first), runs.begin(), runs.end());
  merge();
}

void FormatRuns::apply(long start, long end, const CHARFORMAT2W& format) {
  const DWORD mask = format.dwMask & kRunMask;
  if (!mask || end <= start) return;
  const size_t first = split(start);
  const size_t last = split(end);
  for (size_t i = first; i < last; ++i) runs_[i].format = withFormat(std::move(runs_[i].format), format);
  merge();
}

CHARFORMAT2W FormatRuns::query(long start, long end, const CHARFORMAT2W& base) const {
  if (end <= start) {
    CHARFORMAT2W f = effectiveFormat(typedAt(start), base);
    // A single format is trivially uniform, so the full mask is reported.
    f.dwMask = kRunMask | base.dwMask;
    return f;
  }
  CHARFORMAT2W first{};
  // Starts with everything uniform and only loses bits. Comparing with the first run is enough, as
  // any difference within the range shows up against it.
  DWORD same = kRunMask | base.dwMask;
  bool any = false;
  long at = 0;
  for (const FormatRun& r : runs_) {
    const bool meets = at < end && at + r.length > start;
    at += r.length;
    if (!meets) continue;
    const CHARFORMAT2W f = effectiveFormat(r.format, base);
    if (!any) {
      first = f;
      any = true;
      continue;
    }
    for (const auto& [m, e] : kEffectMasks)
      if ((f.dwEffects & e) != (first.dwEffects & e)) same &= ~m;
    if (f.crTextColor != first.crTextColor || (f.dwEffects & CFE_AUTOCOLOR) != (first.dwEffects & CFE_AUTOCOLOR))
      same &= ~CFM_COLOR;
    if (f.yHeight != first.yHeight) same &= ~CFM_SIZE;
    if (std::wcsncmp(f.szFaceName, first.szFaceName, LF_FACESIZE) != 0) same &= ~CFM_FACE;
  }
  // No run met the range, as with an empty text, so the default format answers.
  if (!any) first = base;
  first.dwMask = same;
  return first;
}

}  // namespace richedit
