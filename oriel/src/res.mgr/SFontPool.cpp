/*
 * Turns font descriptions such as "face:arial,size:12,bold:1" into fonts and keeps every result
 * for reuse. DescribeFont parses the text into a FontInfo plus an XML node of extra properties;
 * GetFont completes that with the default font, looks it up and creates a font only on a miss. The
 * pool releases its fonts in the destructor, and GetFont adds no reference to what it returns.
 * SScaledFont remembers a description so that the font can be fetched again at another scale.
 */
#include "res.mgr/SFontPool.h"

#include <cwchar>

#include "core/SApplication.h"
#include "strings/SStringSplit.h"
#include "crt/wtoi.h"
#include "res.mgr/SUiDef.h"

namespace ORIEL {
namespace {

FontInfo DefaultFont() {
  IUiDefInfo* def = SUiDef::CurrentInfo();
  if (def) return def->GetDefFontInfo();
  return FontInfo{L"default", kDefaultFontStyle, kDefaultFontFace, L""};
}

uint32_t KeyHash(const FontInfo& f) {
  return f.strFace.Hash() * 32768u + f.strName.Hash() * 1024u + f.strPropEx.Hash() * 32u + f.style + 1u;
}

void SetBit(uint32_t& style, uint32_t bit, const SStringW& value) {
  if (value == L"0") style &= ~bit;
  else style |= bit;
}

}  // namespace

// The name is not compared itself; it takes part only through the hash, which KeyHash builds from
// it as well.
bool SFontKey::operator==(const SFontKey& o) const {
  return hash == o.hash && info.style == o.info.style && info.strFace == o.info.strFace &&
         info.strPropEx == o.info.strPropEx;
}

SFontPool::SFontPool(IRenderFactory* factory) : factory_(factory), fonts_(17, 0.75f, 0.25f, 2.25f, 10) {}

SFontPool::~SFontPool() {
  factory_.reset();
  for (SPOSITION pos = fonts_.GetStartPosition(); pos;) {
    // Values can be null, because GetFont also stores failed creations.
    if (IFont* f = fonts_.GetNext(pos)->m_value) f->Release();
  }
  fonts_.RemoveAll();
}

FontInfo SFontPool::DescribeFont(const SStringW& descriptionIn, int scale, SXmlDoc& extra) {
  const FontInfo def = DefaultFont();
  FontInfo info;
  // Style bits, weight and charset start from the default font and change only where the
  // description names them. The size starts at 0 and is worked out at the end.
  info.style = FontInfo::WithSize(def.style, 0);
  int adding = 0, size = 0;
  pugi::xml_node props = extra.append_child("font");
  SStringW description = descriptionIn;
  // This lowers the values as well as the keys, so face names and extra properties also arrive in
  // lower case.
  description.MakeLower();
  SStringWArray parts;
  SplitByChar(description, L',', parts);
  // Parts are read from right to left, so the leftmost of two equal settings wins:
  // "size:12,size:16" gives 12.
  for (int i = parts.GetCount() - 1; i >= 0; --i) {
    SStringWArray kv;
    if (SplitByChar(parts[i], L':', kv) != 2) continue;
    const SStringW& key = kv[0];
    const SStringW& value = kv[1];
    if (key == L"face") {
      info.strFace = value;
    } else if (key == L"adding") {
      adding = SResProviderMgr::LookupNamedDimension(value).ToPixels(scale);
    } else if (key == L"size") {
      size = SResProviderMgr::LookupNamedDimension(value).ToPixels(scale);
    } else if (key == L"italic") {
      SetBit(info.style, FontInfo::kItalic, value);
    } else if (key == L"bold") {
      SetBit(info.style, FontInfo::kBold, value);
    } else if (key == L"strike") {
      SetBit(info.style, FontInfo::kStrike, value);
    } else if (key == L"underline") {
      SetBit(info.style, FontInfo::kUnderline, value);
    } else if (key == L"charset") {
      info.style = (info.style & ~0xFFu) | (static_cast<uint32_t>(_wtoi(value)) & 0xFF);
    } else if (key == L"weight") {
      // The weight is kept in 8 bits as quarters, rounded: 700 becomes 175, which GetFont
      // multiplies back to 700, while 450 becomes 113 and comes back as 452.
      info.style = (info.style & ~0xFF00u) | ((((static_cast<uint32_t>(_wtoi(value)) + 2) / 4) & 0xFF) << 8);
    } else if (key == L"name") {
      info.strName = value;
    } else {
      // Unknown keys are not dropped: they become attributes that GetFont makes part of the cache
      // key and passes to the new font.
      props.append_attribute(XmlUtf8(key).c_str()) = XmlUtf8(value).c_str();
    }
  }
  // "adding" counts only when no size is given. A default size of 12 at scale 150 with an adding
  // of 2 pixels gives 150 * 12 / 100 + 2 = 20.
  if (size == 0) size = scale * static_cast<int>(FontInfo::Size(def.style)) / 100 + adding;
  info.style = FontInfo::WithSize(info.style, static_cast<uint32_t>(size < 0 ? 0 : size) & 0xFFF);
  return info;
}

IFont* SFontPool::GetFontByDescription(const SStringW& description, int scale) {
  if (description.IsEmpty()) {
    const FontInfo def = DefaultFont();
    // An empty description is matched by scale and by the contents of the current default, which
    // spares the parsing and still notices when the default font changes.
    for (const DefaultAtScale& known : defaults_) {
      if (known.scale == scale && known.def.style == def.style && known.def.strFace == def.strFace &&
          known.def.strName == def.strName && known.def.strPropEx == def.strPropEx)
        return known.font;
    }
    SXmlDoc extra;
    IFont* font = GetFont(DescribeFont(description, scale, extra), extra.first_child());
    // A new definition's default font leaves the old entries behind: few
    // enough (one per scale and definition) to keep.
    if (font) defaults_.push_back(DefaultAtScale{scale, def, font});
    return font;
  }
  SXmlDoc extra;
  const FontInfo info = DescribeFont(description, scale, extra);
  return GetFont(info, extra.first_child());
}

IFont* SFontPool::GetFont(const FontInfo& infoIn, pugi::xml_node extra) {
  const FontInfo def = DefaultFont();
  FontInfo info = infoIn;
  // Defaults go in before the key is built, so a description that leaves out the face shares its
  // entry with one that names the default face.
  if (info.strFace.IsEmpty()) info.strFace = def.strFace;
  info.strPropEx = XmlToString(extra, "\t");
  if (info.strName.IsEmpty()) info.strName = def.strName;
  SFontKey key{info, KeyHash(info)};
  IFont* font = nullptr;
  // A stored null also counts as a hit, so a font that could not be created is not tried again.
  if (fonts_.Lookup(key, font)) return font;

  LOGFONTW lf{};
  // A negative height asks for the character height rather than the cell height.
  lf.lfHeight = -static_cast<LONG>(FontInfo::Size(info.style));
  const uint32_t w4 = FontInfo::Weight4(info.style);
  // An explicit weight beats the bold bit, which decides only when the weight field is 0.
  lf.lfWeight = w4 ? static_cast<LONG>(w4 * 4) : ((info.style & FontInfo::kBold) ? 700 : 400);
  lf.lfItalic = (info.style & FontInfo::kItalic) ? 1 : 0;
  lf.lfUnderline = (info.style & FontInfo::kUnderline) ? 1 : 0;
  lf.lfStrikeOut = (info.style & FontInfo::kStrike) ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(FontInfo::Charset(info.style));
  lf.lfQuality = 5;  // CLEARTYPE_QUALITY
  // A face longer than the field is cut to 31 characters and terminated.
  wcsncpy(lf.lfFaceName, info.strFace.c_str(), LF_FACESIZE - 1);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  SApplication* app = SApplication::getSingletonPtr();
  // The translator sees lf after the key is fixed and before creation; a later cache hit does not
  // pass through it again.
  if (app && app->GetTranslator()) app->GetTranslator()->UpdateFont(info, lf);
  if (factory_ && factory_->CreateFont(&font, lf) && font) font->SetProp(&extra);
  fonts_.SetAt(key, font);
  return font;
}

void SScaledFont::SetDescription(const SStringW& description, int scale) {
  description_ = description;
  if (SFontPool* pool = SFontPool::getSingletonPtr()) font_ = pool->GetFontByDescription(description, scale);
}

void SScaledFont::Rescale(int scale) {
  // Without a description the current font_ stays, whatever the new scale is.
  if (description_.IsEmpty()) return;
  if (SFontPool* pool = SFontPool::getSingletonPtr()) font_ = pool->GetFontByDescription(description_, scale);
}

}  // namespace ORIEL
