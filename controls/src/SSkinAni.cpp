/*
 * Turns animated pictures into a list of bitmaps with delays and draws the current one stretched
 * into a cell. SSkinGif supplies the picture from a resource, a file or memory, and each way ends
 * in TakeFrames, which replaces the whole list. Scaled copies share the list but keep their own
 * current frame.
 */
#include "controls/SSkinAni.h"

#include <vector>

#include "core/SApplication.h"
#include "core/SLog.h"
#include "render/IImgDecoder.h"

namespace ORIEL {

// The first frame's size stands for all of them: DrawCell uses it as the source rectangle
// whichever frame it draws.
SIZE SSkinAni::NaturalSize() const {
  if (!GetFrameCount() || !(*frames_)[0].bitmap) return SIZE{0, 0};
  return (*frames_)[0].bitmap->Size();
}

int SSkinAni::GetFrameDelay(int index) const {
  if (index < 0 || index >= GetFrameCount()) return 0;
  return (*frames_)[index].delay;
}

void SSkinAni::SelectFrame(int index) {
  if (GetFrameCount() > 1 && index >= 0 && index < GetFrameCount()) current_ = index;
}

void SSkinAni::CopyToScaled(ISkinObj* copy, int scale) {
  SSkinObjBase::CopyToScaled(copy, scale);
  // The frames are drawn stretched, so a copy at another scale shows the
  // same pictures: share them instead of decoding again.
  if (auto* ani = dynamic_cast<SSkinAni*>(copy)) ani->frames_ = frames_;
}

void SSkinAni::DrawCell(IRenderTarget* rt, const RECT& rc, int index, BYTE alpha) {
  if (!GetFrameCount()) return;
  // -1 draws the current frame. A valid index becomes the current frame and stays so after the
  // call; an invalid one changes nothing.
  if (index != -1) SelectFrame(index);
  const SAniFrame& frame = (*frames_)[current_];
  if (!frame.bitmap) return;
  const SIZE size = NaturalSize();
  const RECT src{0, 0, size.cx, size.cy};
  rt->DrawBitmapEx(&rc, frame.bitmap, &src, EM_STRETCH, alpha);
}

int SSkinAni::TakeFrames(IImgX* image) {
  // A new list is built instead of changing the old one, which scaled copies may still share; they
  // keep their frames.
  auto frames = std::make_shared<SAniFrames>();
  IRenderFactory* factory = SApplication::getSingleton().GetRenderFactory();
  for (UINT i = 0; image && i < image->FrameCount(); ++i) {
    const IImgFrame* source = image->Frame(i);
    IBitmap* bitmap = nullptr;
    // The first frame that fails ends the loop, and the earlier ones are kept: if the fourth of
    // ten fails, the skin has three.
    if (!source || !factory->CreateBitmap(&bitmap)) break;
    SAniFrame frame;
    // The frame takes over the bitmap's reference, so leaving the loop after a failed Init
    // releases it.
    frame.bitmap.Attach(bitmap);
    if (FAILED(bitmap->Init(static_cast<int>(source->Width()), static_cast<int>(source->Height()), source->Pixels())))
      break;
    frame.delay = source->Delay() > 0 ? source->Delay() : 0;
    frames->push_back(std::move(frame));
  }
  // The old index could lie past the end of a shorter new list.
  current_ = 0;
  frames_ = std::move(frames);
  return GetFrameCount();
}

HRESULT SSkinGif::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (!AttrNameIs(name, L"src")) return SSkinAni::ApplyAttribute(name, value, loading);
  // Without a prefix the type is "gif": "logo" is read as type gif, while "png:logo" is read as
  // type png, name logo.
  SStringW type = L"gif", resName = value;
  const int colon = value.Find(L':');
  if (colon >= 0) {
    type = value.Left(colon);
    resName = value.Mid(colon + 1);
  }
  SApplication& app = SApplication::getSingleton();
  const size_t size = app.ResourceByteSize(type, resName);
  std::vector<unsigned char> bytes(size);
  if (!size || !app.ReadResourceBytes(type, resName, bytes.data(), size)) {
    SLOGW(SLOG_LEVEL_WARN, "SSkinGif::src", L"animated skin: no resource %s", value.c_str());
    // Empties the skin, so the previous picture does not stay after a failed change.
    // LoadFromMemory does the same itself when decoding fails.
    TakeFrames(nullptr);
  } else if (!LoadFromMemory(bytes.data(), size)) {
    SLOGW(SLOG_LEVEL_WARN, "SSkinGif::src", L"animated skin: resource %s is no readable picture", value.c_str());
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

int SSkinGif::LoadFromFile(LPCWSTR path) { return Decode(true, path, nullptr, 0); }

int SSkinGif::LoadFromMemory(const void* data, size_t size) { return Decode(false, nullptr, data, size); }

int SSkinGif::Decode(bool fromFile, LPCWSTR path, const void* data, size_t size) {
  IImgDecoderFactory* decoders = SApplication::getSingleton().GetRenderFactory()->GetImgDecoderFactory();
  IImgX* image = nullptr;
  if (!decoders || !decoders->CreateImgX(&image)) return TakeFrames(nullptr);
  const int loaded = fromFile ? image->LoadFromFile(path) : (data && size ? image->LoadFromMemory(data, size) : 0);
  const int taken = TakeFrames(loaded > 0 ? image : nullptr);
  // Released only after TakeFrames, which reads the pixels out of the image's frames.
  image->Release();
  return taken;
}

}  // namespace ORIEL
