/*
 * Shows a skin with a picture loaded from a url on top. LoadUrl queues a CLoadFile task on the
 * window's own one-thread pool and hands it holder_, the bitmap object that OnPaint reads under
 * its mutex. News of a load comes as UM_IMAGE_LOADED to a message-only window, whose procedure
 * calls DeliverImageLoaded to find the picture window by its handle. On destruction the pool goes
 * first, then the receiver.
 */
#include "controls/SImageWndEx.h"

#include <atomic>
#include <cwchar>

#include "core/SwndContainer.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {
// Keys of loads, unique across every picture window of the process.
std::atomic<unsigned> g_loadCounter{0};

// Anything but "0" and "false", in either case, counts as true, so "no" and an empty value do too.
bool ParseBool(const SStringW& value) { return !(value == L"0" || value.CompareNoCase(L"false") == 0); }

const wchar_t kReceiverClass[] = L"OrielPictureLoadReceiver";

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == UM_IMAGE_LOADED) {
    SImageWndEx::DeliverImageLoaded(lParam);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

SImageWndEx::SImageWndEx() : holder_(std::make_shared<CASyncBitmap>()), pool_(std::make_unique<CTaskThreadPool>(1)) {
  SWindow::ApplyAttribute(SStringW(L"msgTransparent"), SStringW(L"1"), TRUE);
}

SImageWndEx::~SImageWndEx() {
  // Stops the running load and joins the worker before the holder can go.
  pool_.reset();
  if (receiver_ != nullptr) DestroyWindow(receiver_);
}

HWND SImageWndEx::Receiver() {
  // Made on first use and kept. It belongs to the thread that called, so that thread must pump
  // messages for a load to be reported, and must also run the destructor, as DestroyWindow fails
  // from another thread.
  if (receiver_ != nullptr) return receiver_;
  // Registered again when it already is: that fails and changes nothing.
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReceiverProc;
  wc.lpszClassName = kReceiverClass;
  RegisterClassW(&wc);
  receiver_ = CreateWindowExW(0, kReceiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return receiver_;
}

BOOL SImageWndEx::IsClass(LPCWSTR cls) const {
  if (cls && (wcscmp(cls, L"imgex") == 0 || wcscmp(cls, L"img") == 0)) return TRUE;
  return SWindow::IsClass(cls);
}

HRESULT SImageWndEx::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"url")) {
    // Loading starts at once with the shape known so far; a "shape" handled after "url" reaches
    // holder_ only with the next load.
    LoadUrl(value);
  } else if (AttrNameIs(name, L"url_toconn")) {
    limits_.connectMs = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"url_tosend")) {
    limits_.sendMs = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"url_torecv")) {
    limits_.receiveMs = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"url_retries")) {
    limits_.attempts = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"url_changeLoad")) {
    changeLoad_ = ParseAttrInt(value) != 0;
  } else if (AttrNameIs(name, L"keepSkinRatio")) {
    keepSkinRatio_ = ParseBool(value);
  } else if (AttrNameIs(name, L"wndShapeChange")) {
    wndShapeChange_ = ParseBool(value);
  } else if (AttrNameIs(name, L"filter")) {
    static const wchar_t* const levels[] = {L"none", L"low", L"medium", L"high"};
    int level = -1;
    for (int i = 0; i < 4; ++i)
      if (value == levels[i]) level = i;
    if (level < 0) return E_FAIL;
    filter_ = level;
  } else if (AttrNameIs(name, L"shape")) {
    if (value == L"none") shape_ = CASyncBitmap::kShapeAsLoaded;
    else if (value == L"circle") shape_ = CASyncBitmap::kShapeCircle;
    else return E_FAIL;
  } else if (AttrNameIs(name, L"skin")) {
    SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
    skinName_ = value;
    skin_ = pools ? pools->GetSkin(value, GetScale()) : nullptr;
    hr = S_OK;
  } else if (AttrNameIs(name, L"iconIndex")) {
    iconIndex_ = ParseAttrInt(value);
    hr = S_OK;
  } else if (AttrNameIs(name, L"tile")) {
    tile_ = ParseAttrInt(value);
    hr = S_OK;
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

void SImageWndEx::LoadUrl(const SStringW& url) {
  // With changeLoad_ on, the same url is not loaded twice, which also makes the call from
  // UpdateScale do nothing. With it off, every change of scale queues the load again.
  if (changeLoad_ && url == url_) return;
  holder_->SetActive(!url.IsEmpty());
  holder_->SetShape(shape_);
  url_ = url;
  ISwndContainer* container = GetContainer();
  auto task = std::make_shared<CLoadFile>(container ? container->GetHostHwnd() : nullptr, std::wstring(url.c_str()),
                                          holder_, GetHandle(), limits_, Receiver());
  // fetch_add hands out each number once even when several threads load, so keys cannot collide
  // until the counter wraps.
  pool_->AddTask(std::to_wstring(g_loadCounter.fetch_add(1)), task);
  // Repaints at once, without waiting for a load to report back.
  if (url.IsEmpty()) Invalidate();
}

bool SImageWndEx::DeliverImageLoaded(LPARAM lParam) {
  SWindowMgr* windows = SWindowMgr::getSingletonPtr();
  // The message carries a handle, not a pointer. If the window is gone by the time the message
  // arrives, the lookup finds nothing and the news is dropped.
  auto* window = windows ? dynamic_cast<SImageWndEx*>(windows->LookupWindow(static_cast<SWND>(lParam))) : nullptr;
  if (!window) return false;
  window->OnImageLoaded();
  return true;
}

void SImageWndEx::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  if (!skinName_.IsEmpty()) {
    SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
    skin_ = pools ? pools->GetSkin(skinName_, scale) : nullptr;
  }
  LoadUrl(url_);
}

void SImageWndEx::OnDestroy() {
  // No load may outlive the window's place in the tree.
  if (pool_) pool_->StopAll();
  SWindow::OnDestroy();
}

SIZE SImageWndEx::MeasureContent(const RECT*) { return skin_ ? skin_->NaturalSize() : SIZE{0, 0}; }

void SImageWndEx::PaintSkin(IRenderTarget* rt) {
  if (!skin_) return;
  const RECT client = ClientRect();
  if (!keepSkinRatio_) {
    skin_->DrawByIndex(rt, &client, iconIndex_);
    return;
  }
  const SIZE size = skin_->NaturalSize();
  // An empty skin has nothing to draw, and a height of 0 would break the ratio below.
  if (size.cx <= 0 || size.cy <= 0) return;
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  int w = size.cx, h = size.cy;
  if (cw < size.cx || ch < size.cy) {
    // Shrunk to fit, keeping the skin's proportions.
    const double ratio = static_cast<double>(size.cx) / size.cy;
    // Width is fitted first, then height if that is still too tall. A 200x100 skin in a 100x40
    // client first becomes 100x50, then 80x40, and is centred with 10 pixels free on each side.
    w = cw;
    h = static_cast<int>(cw / ratio);
    if (h > ch) {
      h = ch;
      w = static_cast<int>(ch * ratio);
    }
  }
  // A client at least as large as the skin shows it at its own size.
  RECT rc{client.left + (cw - w) / 2, client.top + (ch - h) / 2, 0, 0};
  rc.right = rc.left + w;
  rc.bottom = rc.top + h;
  skin_->DrawByIndex(rt, &rc, iconIndex_);
}

void SImageWndEx::OnPaint(IRenderTarget* rt) {
  const RECT rc = GetWindowRect();
  bool clipped = false;
  if (wndShapeChange_ && shape_ == CASyncBitmap::kShapeCircle) {
    IRegion* region = nullptr;
    if (rt->GetRenderFactory()->CreateRegion(&region)) {
      region->CombineEllipse(&rc, RGN_COPY);
      // The clip is pushed before the base class paints, so background, skin and picture are all
      // cut to the ellipse. Remembering whether it succeeded keeps the PopClip at the end
      // balanced.
      clipped = SUCCEEDED(rt->PushClipRegion(region, RGN_AND));
      region->Release();
    }
  }
  SWindow::OnPaint(rt);
  PaintSkin(rt);
  {
    // Held until the picture is drawn, so that code taking the same mutex on the loading thread
    // cannot change it halfway.
    std::lock_guard<std::mutex> lock(holder_->Mutex());
    SRefPtr<IBitmap> picture = holder_->GetPicture();
    // tile_ indexes modes, so the range check guards the array; any other value draws no picture,
    // just the skin.
    if (picture && tile_ >= 0 && tile_ <= 2) {
      const UINT modes[] = {EM_STRETCH, EM_NULL, EM_TILE};
      const SIZE size = picture->Size();
      const RECT src{0, 0, size.cx, size.cy};
      rt->DrawBitmapEx(&rc, picture, &src, modes[tile_] | (static_cast<UINT>(filter_) << 16), 255);
    }
  }
  if (clipped) rt->PopClip();
}

}  // namespace ORIEL
