#include "online/UpdateTips.h"

#include <cstdio>

#include "base/CodePage.h"
#include "controls/SDlgTip.h"
#include "core/SApplication.h"
#include "win32/backend.h"

namespace {

// The tip dialog's layout comes from the program's resources; without
// them the dialog would open empty, with no button to end it.
bool TipDialogCanOpen() {
  if (!Win32HasDisplay()) return false;
  ORIEL::SApplication* app = ORIEL::SApplication::getSingletonPtr();
  ORIEL::SXmlDoc doc;
  return app && app->LoadXmlDocument(doc, L"XML_TIP", L"LAYOUTGLOBAL") && ORIEL::XmlChild(doc, L"ORIEL");
}

int Headless(const UpdateTip& tip) {
  std::fprintf(stderr, "[%s] %s\n", WStringToUtf8Ret(tip.title).c_str(), WStringToUtf8Ret(tip.text).c_str());
  return tip.noText.empty() ? kTipOk : kTipNo;
}

}  // namespace

int ShowUpdateTip(HWND owner, const UpdateTip& tip) {
  if (!TipDialogCanOpen()) return Headless(tip);
  ORIEL::SDlgTip dialog(SStringW(tip.title.c_str()), SStringW(tip.okText.c_str()), SStringW(tip.noText.c_str()));
  dialog.AddText(SStringW(tip.text.c_str()));
  dialog.closable = tip.closable;
  // In the one tip: under this heading when other messages share it.
  dialog.heading = SStringW(L"检查更新：");
  switch (dialog.DoModal(owner)) {
    case 0: return Headless(tip);  // the window could not be made
    case ORIEL::SDlgTip::kOk: return kTipOk;
    case ORIEL::SDlgTip::kNo: return kTipNo;
    default: return kTipClose;
  }
}
