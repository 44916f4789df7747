/*
 * Holds how a menu looks: its skins, sizes, font and colours. The constructor fills in system
 * defaults, ApplyAttribute overrides them, and OnXmlLoaded supplies an item height if none was
 * given. Skins are kept both as pointer and as name, because SetScale has to fetch them again by
 * name through FetchSkins. Separately, a set guarded by a mutex records the existing objects, so
 * that IsLive can tell whether an address belongs to one.
 */
#include "control/SMenuAttr.h"

#include <mutex>
#include <set>

#include "gdi/gdi.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {
namespace {

// The built-in skins of a menu, by their index among the system skins.
constexpr int kSysMenuSkin = 28;
constexpr int kSysMenuSep = 25;
constexpr int kSysMenuCheck = 24;

std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
std::set<const void*>& LiveSet() {
  // Never deleted, so objects destroyed during program exit can still take themselves out of it.
  static auto* live = new std::set<const void*>();
  return *live;
}

// GetSysColor leaves the top byte at zero; it is filled here, so 0x00FFFFFF becomes 0xFFFFFFFF.
COLORREF SysColor(int index) { return GetSysColor(index) | 0xFF000000; }

ISkinObj* SkinByName(const SStringW& name, int scale) {
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  return pools && !name.IsEmpty() ? pools->GetSkin(name, scale) : nullptr;
}

ISkinObj* SystemSkin(int index) {
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  // Looked up at scale 100, whatever the menu's scale; FetchSkins later replaces the pointer by a
  // lookup of the skin's name.
  return pools ? pools->FindSystemSkin(index, 100) : nullptr;
}

// "w,h": exactly two sizes.
bool ParseTwoSizes(const SStringW& value, SLayoutSize out[2]) {
  const int comma = value.Find(L',');
  // Refuses "16" and "1,2,3" before out is written, so a malformed iconSize leaves both icon sizes
  // as they were.
  if (comma < 0 || value.Find(L',', comma + 1) >= 0) return false;
  out[0] = SResProviderMgr::LookupNamedDimension(value.Left(comma));
  out[1] = SResProviderMgr::LookupNamedDimension(value.Mid(comma + 1));
  return true;
}

}  // namespace

SMenuAttr::SMenuAttr()
    : m_nIconMargin(2.0f, SLayoutSize::GetDefaultUnit()),
      m_nTextMargin(5.0f, SLayoutSize::GetDefaultUnit()),
      m_crBkgnd(SysColor(COLOR_WINDOW)),
      m_crTxtNormal(SysColor(COLOR_MENUTEXT)),
      m_crTxtSel(SysColor(COLOR_HIGHLIGHTTEXT)),
      m_crTxtGray(SysColor(COLOR_GRAYTEXT)),
      m_szIcon{SLayoutSize(16.0f, SLayoutSize::GetDefaultUnit()), SLayoutSize(16.0f, SLayoutSize::GetDefaultUnit())} {
  // Left unspecified so that OnXmlLoaded can tell that no height was given.
  m_nItemHei.SetUnspecified();
  m_nMaxWidth.SetUnspecified();
  m_pItemSkin = SystemSkin(kSysMenuSkin);
  m_pSepSkin = SystemSkin(kSysMenuSep);
  m_pCheckSkin = SystemSkin(kSysMenuCheck);
  // The names are stored beside the pointers because FetchSkins passes over a slot whose name is
  // empty, and the default skin would then stay at its first scale.
  m_strItemSkin = SystemSkinName(kSysMenuSkin);
  m_strSepSkin = SystemSkinName(kSysMenuSep);
  m_strCheckSkin = SystemSkinName(kSysMenuCheck);
  m_dpiFont.SetDescription(SStringW(), m_nScale);
  // Registered last, once the fields are filled, so IsLive does not report an object whose
  // defaults are still being set.
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveSet().insert(this);
}

SMenuAttr::~SMenuAttr() {
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveSet().erase(this);
}

// Compares addresses only and never reads through data, so it can be asked about a pointer whose
// object is already destroyed.
bool SMenuAttr::IsLive(const void* data) {
  if (!data) return false;
  std::lock_guard<std::mutex> lock(LiveMutex());
  return LiveSet().count(data) != 0;
}

HRESULT SMenuAttr::SetSkin(ISkinObj*& slot, SStringW& name, const SStringW& value) {
  // The name is stored even when no skin is found, and the result is still S_OK; FetchSkins tries
  // the name again after a scale change. An empty value clears the skin, and FetchSkins then
  // leaves it null.
  name = value;
  slot = SkinByName(value, m_nScale);
  return S_OK;
}

HRESULT SMenuAttr::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"itemSkin")) return SetSkin(m_pItemSkin, m_strItemSkin, value);
  if (AttrNameIs(name, L"iconSkin")) return SetSkin(m_pIconSkin, m_strIconSkin, value);
  if (AttrNameIs(name, L"sepSkin")) return SetSkin(m_pSepSkin, m_strSepSkin, value);
  if (AttrNameIs(name, L"checkSkin")) return SetSkin(m_pCheckSkin, m_strCheckSkin, value);
  if (AttrNameIs(name, L"itemHeight")) return m_nItemHei = SResProviderMgr::LookupNamedDimension(value), S_OK;
  if (AttrNameIs(name, L"iconMargin")) return m_nIconMargin = SResProviderMgr::LookupNamedDimension(value), S_OK;
  if (AttrNameIs(name, L"textMargin")) return m_nTextMargin = SResProviderMgr::LookupNamedDimension(value), S_OK;
  if (AttrNameIs(name, L"maxWidth")) return m_nMaxWidth = SResProviderMgr::LookupNamedDimension(value), S_OK;
  if (AttrNameIs(name, L"iconSize")) {
    SLayoutSize sizes[2];
    if (!ParseTwoSizes(value, sizes)) return E_INVALIDARG;
    m_szIcon[0] = sizes[0];
    m_szIcon[1] = sizes[1];
    return S_OK;
  }
  if (AttrNameIs(name, L"font")) return m_dpiFont.SetDescription(value, m_nScale), S_OK;
  // The grey colour's name keeps the spelling menu resources already use.
  COLORREF* colour = AttrNameIs(name, L"colorBkgnd")      ? &m_crBkgnd
                     : AttrNameIs(name, L"colorText")     ? &m_crTxtNormal
                     : AttrNameIs(name, L"colorTextSel")  ? &m_crTxtSel
                     : AttrNameIs(name, L"cororTextGray") ? &m_crTxtGray
                                                          : nullptr;
  if (colour) {
    // An empty colour is refused and the previous one stays.
    if (value.IsEmpty()) return E_FAIL;
    *colour = SResProviderMgr::LookupNamedColor(value);
    return S_OK;
  }
  if (AttrNameIs(name, L"trCtx")) return m_strTrCtx = SResProviderMgr::LookupNamedString(value), S_OK;
  if (AttrNameIs(name, L"contextHelpId")) {
    m_dwContextHelpId = static_cast<DWORD>(ParseAttrInt(value));
    return S_OK;
  }
  return HandleUnknownAttribute(name, value, loading);
}

void SMenuAttr::OnXmlLoaded(pugi::xml_node) {
  // A height from the markup wins. Otherwise a skin 24 high gives an item height of 24 dp; without
  // a skin the height stays unspecified.
  if (m_nItemHei.IsValid() || !m_pItemSkin) return;
  m_nItemHei = SLayoutSize(static_cast<float>(m_pItemSkin->NaturalSize().cy), SLayoutSize::dp);
}

void SMenuAttr::SetScale(int scale) {
  if (scale == m_nScale) return;
  // Stored before FetchSkins runs, since that reads m_nScale for its lookups.
  m_nScale = scale;
  // A menu without a font of its own draws in the default one, which has a
  // size at each scale too (a rescale keeps an empty description as it is).
  m_dpiFont.SetDescription(m_dpiFont.GetDescription(), scale);
  FetchSkins();
}

void SMenuAttr::FetchSkins() {
  // A slot without a name keeps its pointer; a named one takes whatever the lookup returns, null
  // included.
  if (!m_strItemSkin.IsEmpty()) m_pItemSkin = SkinByName(m_strItemSkin, m_nScale);
  if (!m_strIconSkin.IsEmpty()) m_pIconSkin = SkinByName(m_strIconSkin, m_nScale);
  if (!m_strSepSkin.IsEmpty()) m_pSepSkin = SkinByName(m_strSepSkin, m_nScale);
  if (!m_strCheckSkin.IsEmpty()) m_pCheckSkin = SkinByName(m_strCheckSkin, m_nScale);
}

}  // namespace ORIEL
