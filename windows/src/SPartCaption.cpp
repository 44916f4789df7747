/*
 * Gives a window's caption its main menu and carries out the commands chosen from it. OnInit
 * registers the host window in the dialog stack and ties the menu button to ShowMainMenu; the
 * popup names the host as its owner, and the chosen id comes back through OnCommand.
 */
#include "windows/SPartCaption.h"

#include "control/SButton.h"
#include "control/SWin32Menu.h"
#include "controls/CDlgStack.h"
#include "core/SHostWnd.h"
#include "online/UpdateCheck.h"
#include "shell/shellapi.h"
#include "windows/SDlgAboutUs.h"
#include "windows/ProductLinks.h"

using namespace ORIEL;

SPartCaption::SPartCaption(SHostWnd* view, SCtrlPart* part) : ISCtrlPartHandler(view, part) {}

void SPartCaption::OnInit() {
  if (GetHost()) CDlgStack::Instance().RegisterWindow(GetHost()->GetHwnd());
  // Once: a second initialisation must not open the menu twice.
  if (!GetPart() || menuButton_) return;
  menuButton_ = GetPart()->FindChildByName2<SImageButton>(L"btn_menu");
  if (menuButton_)
    menuButton_->SubscribeEvent(EventCmd::EventID, [this](EventArgs*) {
      ShowMainMenu();
      return true;
    });
}

// At the pointer when the button was clicked; opened by a key, under the
// button, wherever the pointer is.
void SPartCaption::ShowMainMenu() {
  POINT pt{};
  GetCursorPos(&pt);
  if (menuButton_ && GetHost()) {
    // The button's rectangle is in the host's client coordinates and the pointer in screen
    // coordinates, so the rectangle is converted before they are compared.
    const RECT rc = menuButton_->GetWindowRect();
    POINT topLeft{rc.left, rc.top}, bottomRight{rc.right, rc.bottom};
    ClientToScreen(GetHost()->GetHwnd(), &topLeft);
    ClientToScreen(GetHost()->GetHwnd(), &bottomRight);
    const RECT screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    // PtInRect leaves out the right and bottom edges. For a button from (100,10) to (130,40), a
    // pointer at (130,20) is outside and the menu opens at (100,40).
    if (!PtInRect(&screen, pt)) pt = POINT{screen.left, screen.bottom};
  }
  SWin32Menu menu;
  if (!menu.LoadFromXml(L"menu", L"SMENUEX")) return;
  const int scale = GetPart() ? GetPart()->GetScale() : 100;
  menu.ShowPopup(0, pt.x, pt.y, GetHost() ? GetHost()->GetHwnd() : nullptr, nullptr, scale);
}

void SPartCaption::OnCommand(UINT code, UINT id, LPARAM) {
  // Menu commands carry code 0; notifications from controls and accelerators do not.
  if (code != 0) return;
  switch (id) {
    case kMenuTutorial: ShellExecuteW(nullptr, L"open", TutorialUrl().c_str(), nullptr, nullptr, SW_SHOWNORMAL); break;
    case kMenuFeedback: OpenCommunity(); break;
    case kMenuUpdate: CheckForUpdate(GetDesktopWindow(), true); break;
    case kMenuAbout: {
      SDlgAboutUs about;
      // Owned by the topmost dialog, so it does not open behind it.
      about.DoModal(CDlgStack::Instance().Top());
      break;
    }
    default: break;
  }
}

void SPartCaption::OpenCommunity() { OpenCommunityUrl(CommunityUrl(), GetHost() ? GetHost()->GetHwnd() : nullptr); }
