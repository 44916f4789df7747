/*
 * Applies the attributes of an XML element to an object and converts attribute text to numbers and
 * flags.
 */
#include "core/SObject.h"

#include <cwchar>

#include "strings/SStringConvert.h"
#include "core/SXml.h"
#include "win32/codepage.h"

namespace ORIEL {

SStringW ObjectAnsiToWide(const SStringA& text) { return ConvertA2W(text, CP_ACP); }

BOOL LoadXmlAttributes(IObject* obj, pugi::xml_node element) {
  if (!element) return FALSE;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (XmlMark(element, a) != 0) continue;
    obj->ApplyAttribute(XmlText(a.name()), XmlText(a.value()), TRUE);
  }
  // Called after the last attribute, so the object can rely on all of them being applied.
  obj->OnXmlLoaded(element);
  return TRUE;
}

int ParseAttrInt(const SStringW& value) {
  const wchar_t* s = value.c_str();
  while (*s == L' ' || *s == L'\t') ++s;
  bool neg = false;
  if (*s == L'-' || *s == L'+') neg = *s++ == L'-';
  long v;
  // The sign is already consumed here, so "-0x10" gives -16. Parsing stops at the first foreign
  // character: "12px" gives 12, and empty text gives 0.
  if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) v = static_cast<long>(wcstoul(s + 2, nullptr, 16));
  else v = wcstol(s, nullptr, 10);
  return static_cast<int>(neg ? -v : v);
}

// Anything else counts as true, even empty text.
bool ParseAttrBool(const SStringW& value) { return !(value == L"0" || value.CompareNoCase(L"false") == 0); }

// On failure out keeps its value.
bool ParseAttrFloat(const SStringW& value, float& out) { return swscanf(value.c_str(), L"%f", &out) == 1; }

bool AttrNameIs(const SStringW& name, const wchar_t* expected) { return name.CompareNoCase(expected) == 0; }

}  // namespace ORIEL
