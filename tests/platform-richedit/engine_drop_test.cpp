// A drop on the text services' own target: text goes in where it lands,
// selected, as one undo step; other data and read-only fields refuse it.
#include <cstring>
#include <string>

#include "EngineFixture.h"

namespace {

// A drag's data: text, or nothing the field takes.
class DraggedText final : public IDataObject {
 public:
  // With isText false QueryGetData turns down every format, and GetData, which asks it first,
  // fails the same way whatever the text holds.
  explicit DraggedText(std::wstring text, bool isText = true) : text_(std::move(text)), isText_(isText) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The object sits on the test's stack, so the counts are fixed and Release must not delete it.
  // It has to outlive the target's use of it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    // The extra element is the terminating null that CF_UNICODETEXT data ends with: L"录音" takes (2
    // + 1) * sizeof(wchar_t) bytes.
    const size_t bytes = (text_.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(memory), text_.c_str(), bytes);
    // The null third member of the medium means the receiver owns the memory and frees it with
    // ReleaseStgMedium.
    GlobalUnlock(memory);
    *medium = STGMEDIUM{TYMED_HGLOBAL, memory, nullptr};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    // Only the clipboard format is compared; the medium and aspect asked for are ignored. A null
    // format is refused.
    return isText_ && format && format->cfFormat == CF_UNICODETEXT ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  std::wstring text_;
  bool isText_;
};

// Text dropped on the field goes in where it lands, selected, as one undo
// step; a drop of something else, or on a read-only field, changes nothing.
TEST_F(EngineFixture, TextDroppedOnTheFieldGoesInWhereItLands) {
  host.client = RECT{0, 0, 400, 40};
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE);
  SetText(L"abc");
  IDropTarget* target = nullptr;
  ASSERT_EQ(services->TxGetDropTarget(&target), S_OK);
  ASSERT_NE(target, nullptr);
  DraggedText text(L"录音");
  // The source offers copy and move, and the target must narrow that to copy alone.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(&text, 0, POINTL{300, 10}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(&text, 0, POINTL{300, 10}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(Text(), L"abc录音") << "right of the text: at its end";
  // The drop lands at position 3 and adds two characters, so the selection is 3 to 5.
  EXPECT_EQ(Sel(), (std::pair<long, long>{3, 5}));
  target->DragEnter(&text, 0, POINTL{0, 10}, &effect);
  target->Drop(&text, 0, POINTL{0, 10}, &effect);
  EXPECT_EQ(Text(), L"录音abc录音") << "at the left edge: before the first character";
  // This takes back the second drop only; the first one's text at the end stays.
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(Text(), L"abc录音") << "one undo step";

  DraggedText files(L"", false);
  effect = DROPEFFECT_COPY;
  target->DragEnter(&files, 0, POINTL{10, 10}, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  target->Drop(&files, 0, POINTL{10, 10}, &effect);
  EXPECT_EQ(Text(), L"abc录音");
  services->OnTxPropertyBitsChange(TXTBIT_READONLY, TXTBIT_READONLY);
  // The refused drag before left DROPEFFECT_NONE here. Without the reset the next check would pass
  // even if the target wrote nothing.
  effect = DROPEFFECT_COPY;
  target->DragEnter(&text, 0, POINTL{10, 10}, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "read-only";
  target->Drop(&text, 0, POINTL{10, 10}, &effect);
  EXPECT_EQ(Text(), L"abc录音");
  // TxGetDropTarget handed out a reference, which the caller has to give back.
  target->Release();
}

}  // namespace
