// MessageBoxW: a small modal window of ours when there is a display; with
// none, the text goes to standard error and the default button answers, so
// headless runs never block. The text is wrapped to the box's width, the box
// grown to hold it up to most of the work area, and a text longer still
// scrolls (wheel, arrows, page keys) above the buttons, never under them.
// A text past what anyone reads in a box (a service's reply of megabytes)
// is cut, with a line saying how much was left out: laying out all of it
// would keep the box from showing for minutes and take gigabytes.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../display/x_display.h"
#include "../window_class.h"
#include "paint_store.h"
#include "win32/backend.h"
#include "win32/codepage.h"
#include "win32/messaging.h"
#include "win32/user32.h"

namespace {

struct Button {
  int id;
  const wchar_t* label;
};

std::vector<Button> buttonsOf(UINT type) {
  switch (type & 0x0F) {
    case MB_OKCANCEL: return {{IDOK, L"确定"}, {IDCANCEL, L"取消"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, L"中止"}, {IDRETRY, L"重试"}, {IDIGNORE, L"忽略"}};
    case MB_YESNOCANCEL: return {{IDYES, L"是"}, {IDNO, L"否"}, {IDCANCEL, L"取消"}};
    case MB_YESNO: return {{IDYES, L"是"}, {IDNO, L"否"}};
    case MB_RETRYCANCEL: return {{IDRETRY, L"重试"}, {IDCANCEL, L"取消"}};
    default: return {{IDOK, L"确定"}};
  }
}

int defaultAnswer(UINT type) {
  const auto buttons = buttonsOf(type);
  size_t index = 0;
  if ((type & 0xF00) == MB_DEFBUTTON2) index = 1;
  if ((type & 0xF00) == MB_DEFBUTTON3) index = 2;
  return buttons[index < buttons.size() ? index : 0].id;
}

// Escape and the close box answer "cancel" where there is one.
int cancelAnswer(UINT type) {
  for (const Button& b : buttonsOf(type)) {
    if (b.id == IDCANCEL) return IDCANCEL;
  }
  return (type & 0x0F) == MB_OK ? IDOK : 0;
}

struct Box {
  Box() = default;
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  ~Box() {
    if (layout) g_object_unref(layout);
  }
  std::wstring text;
  PangoLayout* layout = nullptr;  // the text laid out at textRect's width, made once
  UINT type = 0;
  int result = 0;
  std::vector<RECT> buttonRects;
  int width = 0, height = 0;
  RECT textRect{};     // where the text shows, above the buttons
  int textHeight = 0;  // the whole wrapped text
  int scroll = 0;      // pixels of the text scrolled above textRect
};

// The smallest box, and the widest a long text makes it.
constexpr int kWidth = 360, kHeight = 150, kWidestWidth = 640, kButtonWidth = 80, kButtonHeight = 26;
constexpr int kMargin = 16, kButtonGap = 12, kLineStep = 20;
constexpr const char* kTextFont = "Noto Sans CJK SC 10.5";
// Some hundreds of lines at the widest box: more than a box is read for,
// and laid out in moments.
constexpr size_t kLongestShownText = 20000;

// The text as the box shows it: whole, or its start and a line that says
// how many characters were left out.
std::wstring shownText(const std::wstring& text) {
  if (text.size() <= kLongestShownText) return text;
  return text.substr(0, kLongestShownText) + L"\n……（其余 " + std::to_wstring(text.size() - kLongestShownText) +
         L" 个字符未显示）";
}

PangoLayout* textLayout(cairo_t* cr, const std::wstring& text, int width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kTextFont);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, width * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  const std::string utf8 = win32::display::toUtf8(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

// The text wrapped at a width, and its height in pixels.
PangoLayout* measuredLayout(const std::wstring& text, int width, int* height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = textLayout(cr, text, width);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (height) *height = h;
  return layout;
}

// The box's size for its text within the work area: 360×150 while the text
// fits, then wider, then taller; past that the text scrolls.
void layoutBox(Box& box, const RECT& work) {
  const int workWidth = std::max(kWidth, static_cast<int>(work.right - work.left) - 2 * kMargin);
  const int workHeight = std::max(kHeight, static_cast<int>(work.bottom - work.top) - 4 * kMargin);
  const int strip = kButtonHeight + 2 * kButtonGap;  // the buttons' row below the text
  if (box.layout) g_object_unref(box.layout);
  box.width = kWidth;
  box.layout = measuredLayout(box.text, box.width - 2 * kMargin, &box.textHeight);
  if (box.textHeight > kHeight - strip - kMargin) {
    g_object_unref(box.layout);
    box.width = std::min(kWidestWidth, workWidth);
    box.layout = measuredLayout(box.text, box.width - 2 * kMargin, &box.textHeight);
  }
  box.height = std::clamp(box.textHeight + kMargin + strip, kHeight, workHeight);
  box.textRect = RECT{kMargin, kMargin, box.width - kMargin, box.height - strip};
  box.scroll = 0;

  const auto buttons = buttonsOf(box.type);
  const int count = static_cast<int>(buttons.size());
  int x = box.width - count * (kButtonWidth + 10);
  box.buttonRects.clear();
  for (int i = 0; i < count; ++i, x += kButtonWidth + 10)
    box.buttonRects.push_back(
        RECT{x, box.height - kButtonHeight - kButtonGap, x + kButtonWidth, box.height - kButtonGap});
}

int scrollLimit(const Box& box) {
  return std::max(0, box.textHeight - static_cast<int>(box.textRect.bottom - box.textRect.top));
}

// Scrolls the text by `pixels` (down when positive); true when it moved.
bool scrollText(Box& box, int pixels) {
  const int next = std::clamp(box.scroll + pixels, 0, scrollLimit(box));
  if (next == box.scroll) return false;
  box.scroll = next;
  return true;
}

void paint(HWND hwnd, Box& box) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  auto* surface = static_cast<cairo_surface_t*>(Win32SurfaceOfDC(hdc));
  if (surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_paint(cr);
    const RECT& area = box.textRect;
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, area.left, area.top - box.scroll);
    pango_cairo_update_layout(cr, box.layout);
    pango_cairo_show_layout(cr, box.layout);
    cairo_restore(cr);
    if (scrollLimit(box) > 0) {
      // Where the shown part lies in the whole text, in the margin beside it.
      const double track = area.bottom - area.top;
      const double thumb = std::max(12.0, track * track / box.textHeight);
      const double at = area.top + (track - thumb) * box.scroll / scrollLimit(box);
      cairo_rectangle(cr, area.right + 6, at, 3, thumb);
      cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
      cairo_fill(cr);
    }
    cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    const auto buttons = buttonsOf(box.type);
    for (size_t i = 0; i < buttons.size(); ++i) {
      const RECT& r = box.buttonRects[i];
      cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
      cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      const std::string label = win32::display::toUtf8(buttons[i].label);
      cairo_text_extents_t extents;
      cairo_text_extents(cr, label.c_str(), &extents);
      // The ink centred both ways: the bearings place it against the pen.
      cairo_move_to(cr, r.left + (r.right - r.left - extents.width) / 2 - extents.x_bearing,
                    r.top + (r.bottom - r.top - extents.height) / 2 - extents.y_bearing);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_show_text(cr, label.c_str());
    }
    cairo_destroy(cr);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK boxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_PAINT:
      if (box) {
        paint(hwnd, *box);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (box) {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const auto buttons = buttonsOf(box->type);
        for (size_t i = 0; i < buttons.size(); ++i) {
          if (PtInRect(&box->buttonRects[i], pt)) box->result = buttons[i].id;
        }
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (box && scrollText(*box, -GET_WHEEL_DELTA_WPARAM(wParam) * 3 * kLineStep / WHEEL_DELTA))
        InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if (box) {
        const int page = std::max(kLineStep, static_cast<int>(box->textRect.bottom - box->textRect.top) - kLineStep);
        int step = 0;
        switch (wParam) {
          case VK_UP: step = -kLineStep; break;
          case VK_DOWN: step = kLineStep; break;
          case VK_PRIOR: step = -page; break;
          case VK_NEXT: step = page; break;
          case VK_HOME: step = -box->textHeight; break;
          case VK_END: step = box->textHeight; break;
          default: break;
        }
        if (step != 0 && scrollText(*box, step)) InvalidateRect(hwnd, nullptr, FALSE);
      }
      if (box && wParam == VK_RETURN) box->result = defaultAnswer(box->type);
      if (box && wParam == VK_ESCAPE && cancelAnswer(box->type)) box->result = cancelAnswer(box->type);
      return 0;
    case WM_CLOSE:
      if (box && cancelAnswer(box->type)) box->result = cancelAnswer(box->type);
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t* boxClass() {
  static const wchar_t* name = win32::detail::registerLayerClass(L"QuorvaleMessageBox", boxProc);
  return name;
}

int runBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  Box box;
  box.text = shownText(text);
  box.type = type;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  layoutBox(box, work);
  const int x = work.left + (work.right - work.left - box.width) / 2;
  const int y = work.top + (work.bottom - work.top - box.height) / 2;
  HWND hwnd =
      CreateWindowExW((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0, boxClass(), caption.c_str(),
                      WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, box.width, box.height, owner, nullptr, nullptr, &box);
  if (!hwnd) return 0;
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  MSG msg{};
  bool quit = false;
  while (box.result == 0 && IsWindow(hwnd)) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  // The outer loop still has to see the quit request.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  return box.result ? box.result : cancelAnswer(type);
}

std::wstring fromAnsi(LPCSTR text) {
  if (!text) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(size > 0 ? size : 1), L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), size);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  const std::wstring text = lpText ? lpText : L"";
  const std::wstring caption = lpCaption ? lpCaption : L"错误";
  if (!Win32HasDisplay()) {
    std::fprintf(stderr, "[%s] %s\n", win32::display::toUtf8(caption).c_str(), win32::display::toUtf8(text).c_str());
    return defaultAnswer(uType);
  }
  return runBox(hWnd, text, caption, uType);
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  const std::wstring caption = fromAnsi(lpCaption);
  return MessageBoxW(hWnd, fromAnsi(lpText).c_str(), lpCaption ? caption.c_str() : nullptr, uType);
}
