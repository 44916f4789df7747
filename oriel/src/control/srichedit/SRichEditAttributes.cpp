// The rich edit's attributes, default formats and the thin wrappers over
// edit messages.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>

#include "control/SRichEdit.h"
#include "base/FileReplacement.h"
#include "core/SApplication.h"
#include "core/SGdiUtils.h"
#include "strings/SStringConvert.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {
namespace {

// a * b / c, rounded to the nearest.
LONG ScaleBy(LONG a, LONG b, LONG c) {
  // Font heights are often negative, so the rounding has to work on both sides of zero: -15 * 1440
  // / 168 is -21684 / 168 = -129, the mirror of +15.
  const long long n = static_cast<long long>(a) * b;
  return static_cast<LONG>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

// Booleans of the attribute map: the lowest bit of the number counts.
bool NumberBit(const SStringW& value) { return (wcstol(value.c_str(), nullptr, 0) & 1) != 0; }

void SetBit(DWORD& word, DWORD bit, bool on) {
  if (on) word |= bit;
  else word &= ~bit;
}

struct StreamFile {
  FILE* file;
};

// The rich edit calls this until *done comes back 0, which is what fread gives at the end of the
// file.
DWORD CALLBACK ReadFromFile(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  *done = static_cast<LONG>(fread(buffer, 1, static_cast<size_t>(size), reinterpret_cast<StreamFile*>(cookie)->file));
  return 0;
}

DWORD CALLBACK WriteToFile(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  FILE* file = reinterpret_cast<StreamFile*>(cookie)->file;
  *done = static_cast<LONG>(fwrite(buffer, 1, static_cast<size_t>(size), file));
  // A short write, as on a full disk, returns nonzero; that stops the stream and shows up in
  // es.dwError, which SaveRtfFile checks.
  return *done == size ? 0 : 1;
}

// A cursor over bytes it doesn't own. at stays within size, so the subtraction in ReadFromMemory
// can't wrap round.
struct MemoryReader {
  const BYTE* data;
  size_t size;
  size_t at;
};

DWORD CALLBACK ReadFromMemory(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  auto* reader = reinterpret_cast<MemoryReader*>(cookie);
  // 10000 bytes asked for in pieces of 4096 come as 4096, 4096, 1808 and then 0, which ends the
  // stream.
  const size_t n = std::min(reader->size - reader->at, static_cast<size_t>(size));
  memcpy(buffer, reader->data + reader->at, n);
  reader->at += n;
  *done = static_cast<LONG>(n);
  return 0;
}

FILE* OpenWide(LPCWSTR path, const char* mode) {
  const SStringA utf8 = ConvertW2A(SStringW(path), CP_UTF8);
  return fopen(utf8.c_str(), mode);
}

}  // namespace

HRESULT SRichEdit::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // With loading TRUE there may be no services yet, so values are only stored and OnCreate picks
  // them up; later changes also have to be announced. Names not matched here go on to the base
  // class.
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"style")) {
    style_ = static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 0));
  } else if (AttrNameIs(name, L"maxBuf")) {
    maxLength_ = static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 0));
  } else if (AttrNameIs(name, L"transparent")) {
    SetBit(options_, kOptTransparent, NumberBit(value));
  } else if (AttrNameIs(name, L"rich")) {
    SetBit(options_, kOptRich, NumberBit(value));
  } else if (AttrNameIs(name, L"vertical")) {
    SetBit(options_, kOptVertical, NumberBit(value));
  } else if (AttrNameIs(name, L"wordWrap")) {
    SetBit(options_, kOptWordWrap, NumberBit(value));
  } else if (AttrNameIs(name, L"allowBeep")) {
    SetBit(options_, kOptAllowBeep, NumberBit(value));
  } else if (AttrNameIs(name, L"autoWordSel")) {
    SetBit(options_, kOptAutoWordSel, NumberBit(value));
  } else if (AttrNameIs(name, L"vcenter")) {
    SetBit(options_, kOptVCenter, NumberBit(value));
  } else if (AttrNameIs(name, L"colorText")) {
    hr = SWindow::ApplyAttribute(name, value, loading);
    // The base class has to store the colour first, as it is read back from the style. During
    // loading this is left to BuildDefaultCharFormat.
    if (!loading) SetDefaultCharColor(GetStyle().GetTextColorForState(0));
    return hr;
  } else if (AttrNameIs(name, L"rtf")) {
    if (loading) rtf_ = value;
    else ApplyRtf(value);
  } else if (AttrNameIs(name, L"align")) {
    // Bits are only ever added: "left" after "center" stays centred.
    if (value.CompareNoCase(L"center") == 0) style_ |= ES_CENTER;
    else if (value.CompareNoCase(L"right") == 0) style_ |= ES_RIGHT;
    if (!loading) {
      BuildDefaultParaFormat();
      NotifyBits(TXTBIT_PARAFORMATCHANGE);
    }
  } else if (AttrNameIs(name, L"notifyChange")) {
    // Truth is read in three ways here. For this attribute anything but "0" is on, even "false";
    // wantTab also takes "false" as off; NumberBit looks at the lowest bit, so "1" is on while "2"
    // and "true" are off.
    SetBit(options_, kOptNotifyChange, value != L"0");
    if (!loading) SendToServices(EM_SETEVENTMASK, 0, (options_ & kOptNotifyChange) ? ENM_CHANGE : ENM_NONE);
  } else if (AttrNameIs(name, L"wantTab")) {
    SetBit(options_, kOptWantTab, !(value == L"0" || value.CompareNoCase(L"false") == 0));
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

HRESULT SRichEdit::HandleUnknownAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  const bool on = value != L"0";
  struct StyleAttr {
    const wchar_t* name;
    DWORD bit;
    DWORD notify;
  };
  // Each row ties an attribute to its style bit and to the property bit the services must hear
  // about. A 0 means no notice is needed: the key handlers read those style bits afresh on each
  // key.
  static const StyleAttr styles[] = {
      {L"hscrollBar", WS_HSCROLL, TXTBIT_SCROLLBARCHANGE},
      {L"vscrollBar", WS_VSCROLL, TXTBIT_SCROLLBARCHANGE},
      {L"autoHscroll", ES_AUTOHSCROLL, TXTBIT_SCROLLBARCHANGE},
      {L"autoVscroll", ES_AUTOVSCROLL, TXTBIT_SCROLLBARCHANGE},
      {L"multiLines", ES_MULTILINE, TXTBIT_MULTILINE},
      {L"readOnly", ES_READONLY, TXTBIT_READONLY},
      {L"wantReturn", ES_WANTRETURN, 0},
      {L"password", ES_PASSWORD, TXTBIT_USEPASSWORD},
      {L"number", ES_NUMBER, 0},
  };
  for (const StyleAttr& s : styles) {
    if (!AttrNameIs(name, s.name)) continue;
    SetBit(style_, s.bit, on);
    if (!loading) {
      if (s.notify) NotifyBits(s.notify);
      // This must follow SetBit, because UpdateDragDrop reads ES_READONLY from style_.
      if (s.bit == ES_READONLY) UpdateDragDrop();
    }
    return S_OK;
  }
  if (AttrNameIs(name, L"passwordChar")) {
    // Only the first character counts; an empty value keeps the present one.
    if (!value.IsEmpty()) passwordChar_ = value[0];
    return S_OK;
  }
  if (AttrNameIs(name, L"enableDragdrop")) {
    SetBit(options_, kOptDragDrop, on);
    if (!loading) UpdateDragDrop();
    return S_OK;
  }
  if (AttrNameIs(name, L"autoSel")) {
    SetBit(options_, kOptAutoSel, on);
    return S_OK;
  }
  return SWindow::HandleUnknownAttribute(name, value, loading);
}

DWORD SRichEdit::PropertyBits() const {
  // Worked out afresh from style_ and options_ at each call, so there is no second copy to keep in
  // step.
  DWORD bits = 0;
  if (options_ & kOptRich) bits |= TXTBIT_RICHTEXT;
  if (style_ & ES_MULTILINE) bits |= TXTBIT_MULTILINE;
  if (style_ & ES_READONLY) bits |= TXTBIT_READONLY;
  if (style_ & ES_PASSWORD) bits |= TXTBIT_USEPASSWORD;
  // The sense is reversed: the style asks to keep the selection visible, the property to hide it.
  if (!(style_ & ES_NOHIDESEL)) bits |= TXTBIT_HIDESELECTION;
  if (options_ & kOptAutoWordSel) bits |= TXTBIT_AUTOWORDSEL;
  if (options_ & kOptVertical) bits |= TXTBIT_VERTICAL;
  if (options_ & kOptWordWrap) bits |= TXTBIT_WORDWRAP;
  if (options_ & kOptAllowBeep) bits |= TXTBIT_ALLOWBEEP;
  if (options_ & kOptSaveSel) bits |= TXTBIT_SAVESELECTION;
  return bits;
}

void SRichEdit::NotifyBits(DWORD bits) {
  // The first argument names the properties that changed and the second gives their present
  // values, so style_ and options_ must be updated before this call.
  if (ITextServices* services = GetTextServices()) services->OnTxPropertyBitsChange(bits, PropertyBits() & bits);
}

SIZE SRichEdit::PixelsPerInch() const {
  HDC dc = ::GetDC(nullptr);
  SIZE ppi{GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY)};
  ::ReleaseDC(nullptr, dc);
  // The fallback also keeps the divisor of ScaleBy from being 0.
  if (ppi.cx <= 0) ppi.cx = 96;
  if (ppi.cy <= 0) ppi.cy = 96;
  return ppi;
}

void SRichEdit::BuildDefaultCharFormat(IFont* font) {
  charFormat_ = CHARFORMAT2W{};
  charFormat_.cbSize = sizeof(CHARFORMAT2W);
  charFormat_.dwMask = 0xF8000007;  // bold, italic, underline, size, colour, face, offset, character set
  IRenderTarget* rt = nullptr;
  // An empty render target made just for measuring; its height of one "A" becomes lineHeight_.
  // Without a font the target's own is measured, and without a target the height is 0.
  SApplication::getSingleton().GetRenderFactory()->CreateRenderTarget(&rt, 0, 0);
  IRenderObj* oldFont = nullptr;
  if (rt && font) rt->SelectObject(font, &oldFont);
  SIZE sz{0, 0};
  if (rt) rt->MeasureText(L"A", 1, &sz);
  lineHeight_ = sz.cy;
  if (rt) {
    // The old font goes back in before the target is released.
    if (font) rt->SelectObject(oldFont, nullptr);
    rt->Release();
  }
  if (font) {
    const LOGFONTW* lf = font->LogFont();
    // A negative lfHeight means character height, so the sign is dropped. The result is in twips,
    // 1440 to the inch: -12 at 96 pixels per inch gives 180, or 9 points.
    charFormat_.yHeight = std::abs(ScaleBy(lf->lfHeight, 1440, PixelsPerInch().cy));
    if (font->IsBold()) charFormat_.dwEffects |= CFE_BOLD;
    if (font->IsItalic()) charFormat_.dwEffects |= CFE_ITALIC;
    if (font->IsUnderline()) charFormat_.dwEffects |= CFE_UNDERLINE;
    charFormat_.bCharSet = lf->lfCharSet;
    charFormat_.bPitchAndFamily = lf->lfPitchAndFamily;
    // The structure was zeroed above, so copying one character less than the array holds leaves a
    // terminator even after a long name.
    wcsncpy(charFormat_.szFaceName, lf->lfFaceName, LF_FACESIZE - 1);
  }
  const COLORREF color = GetStyle().GetTextColorForState(0);
  // No colour becomes black, and the top byte is cut off: 0xFF112233 becomes 0x112233.
  charFormat_.crTextColor = color == kRenderNoColor ? 0 : (color & 0xFFFFFF);
}

void SRichEdit::BuildDefaultParaFormat() {
  // Starts from zero, so an alignment or offset set through the SetDefault wrappers is lost when
  // the align attribute changes later.
  paraFormat_ = PARAFORMAT2{};
  paraFormat_.cbSize = sizeof(PARAFORMAT2);
  paraFormat_.dwMask = 0x8001003F;
  // Centre wins when both style bits are set, which can happen because the align attribute only
  // adds bits.
  paraFormat_.wAlignment = (style_ & ES_CENTER) ? PFA_CENTER : (style_ & ES_RIGHT) ? PFA_RIGHT : PFA_LEFT;
  paraFormat_.cTabCount = 1;
  // One tab stop at 720 twips, half an inch.
  paraFormat_.rgxTabs[0] = 720;
}

// --- wrappers ---------------------------------------------------------------

void SRichEdit::SelectRange(LONG start, LONG end, BOOL noScroll) {
  // A range from 0 to -1 selects the whole text.
  SendToServices(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  if (!noScroll) SendToServices(EM_SCROLLCARET, 0, 0);
}

void SRichEdit::ReplaceSelection(const SStringW& text, BOOL canUndo) {
  SendToServices(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text.c_str()));
}

// Both setters go through the window's own message cases, so the fields kept there change along
// with the services. A maximum length of 0 becomes 0x7fff on that way.
BOOL SRichEdit::SetReadOnly(BOOL readOnly) { return static_cast<BOOL>(SendSwndMessage(EM_SETREADONLY, readOnly)); }
BOOL SRichEdit::SetMaxLength(DWORD length) { return static_cast<BOOL>(SendSwndMessage(EM_EXLIMITTEXT, 0, length)); }

void SRichEdit::SetRichText(BOOL rich) {
  // The option has to change before NotifyBits, which reads the new value from options_; the next
  // two setters follow the same order.
  SetBit(options_, kOptRich, rich != FALSE);
  NotifyBits(TXTBIT_RICHTEXT);
}

void SRichEdit::SetWordWrap(BOOL wrap) {
  SetBit(options_, kOptWordWrap, wrap != FALSE);
  NotifyBits(TXTBIT_WORDWRAP);
}

void SRichEdit::SetSaveSelection(BOOL save) {
  SetBit(options_, kOptSaveSel, save != FALSE);
  NotifyBits(TXTBIT_SAVESELECTION);
}

void SRichEdit::SetDefaultAlignment(WORD alignment) {
  paraFormat_.wAlignment = alignment;
  NotifyBits(TXTBIT_PARAFORMATCHANGE);
}

void SRichEdit::SetDefaultParagraphOffset(LONG offset) {
  paraFormat_.dxOffset = offset;
  NotifyBits(TXTBIT_PARAFORMATCHANGE);
}

COLORREF SRichEdit::SetDefaultCharColor(COLORREF color) {
  // The colour replaced is returned, so a caller can put it back later.
  const COLORREF old = charFormat_.crTextColor;
  charFormat_.crTextColor = color & 0xFFFFFF;
  NotifyBits(TXTBIT_CHARFORMATCHANGE);
  return old;
}

BOOL SRichEdit::LoadRtfFile(LPCWSTR path) {
  StreamFile stream{OpenWide(path, "rb")};
  if (!stream.file) return FALSE;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&stream), 0, &ReadFromFile};
  LRESULT read = 0;
  // The message returns only when the whole stream has been read, so the structures can live on
  // the stack and the file can be closed right after.
  const BOOL ok = SendToServices(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es), &read);
  fclose(stream.file);
  return ok && es.dwError == 0;
}

// Written to a temporary file first so that a failed write leaves the old
// file whole. The temporary is made exclusively under a random name: in a
// folder others may write, a name planted there (a link to another file)
// is never opened. A link at the path itself stays a link; its target
// takes the new document, as every other writer of a user's file does.
BOOL SRichEdit::SaveRtfFile(LPCWSTR path) {
  // Links are followed first because rename would replace a link itself, not the file it points
  // to.
  const std::string target = FollowFileLinks(ConvertW2A(SStringW(path), CP_UTF8).c_str());
  std::string temp;
  const int fd = CreateExclusiveTemporary(target, ".save", &temp);
  if (fd < 0) return FALSE;
  // The document keeps the old file's access, or gets a new file's.
  struct stat old {};
  // Only an existing regular file hands on its access. Otherwise the mode is that of any new file:
  // with a umask of 022, 0666 becomes 0644.
  const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const bool access = replaces ? TakeOverFileAccess(fd, old) : ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
  // If the access could not be set, no stream is opened and the descriptor is closed by hand
  // below. Once fdopen succeeds, fclose closes the descriptor too.
  StreamFile stream{access ? fdopen(fd, "wb") : nullptr};
  if (!stream.file) {
    ::close(fd);
    ::unlink(temp.c_str());
    return FALSE;
  }
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&stream), 0, &WriteToFile};
  const BOOL sent = SendToServices(EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
  // fflush empties the C library's buffer and fsync pushes the data to disk, both before the
  // rename, so the final name doesn't come to stand for half-written contents.
  const bool flushed = fflush(stream.file) == 0 && fsync(fileno(stream.file)) == 0;
  // Kept apart from the flush so that the file is closed even when flushing failed; fclose can
  // report a write error of its own.
  const bool closed = fclose(stream.file) == 0;
  // The rename stands last in the chain and so runs only when all before it succeeded. On any
  // failure the temporary is removed and the old file is untouched.
  if (!sent || es.dwError != 0 || !flushed || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return FALSE;
  }
  return TRUE;
}

// A "type:name" value names a resource; anything else is a file path. A
// missing or empty source changes nothing.
void SRichEdit::ApplyRtf(const SStringW& value) {
  const int colon = value.Find(L':');
  // "rtf:readme" has its colon at 3 and names a resource. "C:\a.rtf" has it at 1 with a backslash
  // after it, so it is a drive path, and a value with no colon or a leading one is a path too.
  const bool resource = colon > 0 && !(colon == 1 && value.GetLength() > 2 && value[2] == L'\\');
  if (!resource) {
    LoadRtfFile(value.c_str());
    return;
  }
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return;
  SStringW type, name;
  if (!SplitResId(value, type, name)) return;
  const size_t size = app->ResourceByteSize(type.c_str(), name.c_str());
  if (size == 0) return;
  std::unique_ptr<BYTE[]> data(new BYTE[size]);
  if (!app->ReadResourceBytes(type.c_str(), name.c_str(), data.get(), size)) return;
  // The reader only borrows the bytes; data outlives the message, which reads them all before it
  // returns.
  MemoryReader reader{data.get(), size, 0};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&reader), 0, &ReadFromMemory};
  SendToServices(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
}

}  // namespace ORIEL
