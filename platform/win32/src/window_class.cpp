// RegisterClassExW/RegisterClassW/UnregisterClassW and class queries. One
// module per process, so a class is known by its name alone.
#include <cwchar>
#include <vector>

#include "atoms.h"
#include "win32/errors.h"
#include "win32/user32.h"
#include "window_class.h"

namespace win32::detail {
namespace {

// Keeps the process's window classes in one list behind one mutex. Registration copies the
// caller's record into a shared WindowClass, refuses bad or duplicate names, and gives the class
// an atom; lookups then accept either the name or the atom. Since records are handed out as shared
// pointers, one already fetched outlives its removal from the list. A class's window count belongs
// to windowLock(), not to this mutex, so unregistering takes both, this one first.
struct ClassRegistry {
  std::mutex mutex;
  std::vector<std::shared_ptr<WindowClass>> classes;
};

// Allocated once and never deleted, so the registry can still be used while other static objects
// are being destroyed at exit.
ClassRegistry& registry() {
  static ClassRegistry* r = new ClassRegistry();
  return *r;
}

// Call with the registry's mutex held. A value that fits in 16 bits is compared as an atom, so
// 0xC001 matches the class whose atom is 0xC001; anything else is read as a string.
std::shared_ptr<WindowClass> findClassLocked(LPCWSTR nameOrAtom) {
  for (auto& cls : registry().classes) {
    if (IS_INTRESOURCE(nameOrAtom) ? cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(nameOrAtom))
                                   : sameNameIgnoringCase(cls->name.c_str(), nameOrAtom))
      return cls;
  }
  return nullptr;
}

ATOM registerClass(const std::shared_ptr<WindowClass>& cls, LPCWSTR name) {
  if (!name || IS_INTRESOURCE(name) || !*name || !cls->proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The search and the push_back below share one lock, so two threads cannot both register the
  // same name.
  if (findClassLocked(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  cls->name = name;
  cls->atom = addAtom(name);
  // The class is not in the list yet, so a failure here leaves nothing to undo.
  if (!cls->atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  r.classes.push_back(cls);
  return cls->atom;
}

}  // namespace

std::shared_ptr<WindowClass> findClass(LPCWSTR nameOrAtom) {
  if (!nameOrAtom) return nullptr;
  std::lock_guard<std::mutex> lock(registry().mutex);
  return findClassLocked(nameOrAtom);
}

}  // namespace win32::detail

using namespace win32::detail;

namespace {

// The fields both class records share; the small icon exists only in the
// extended record.
template <typename ClassRecord>
std::shared_ptr<WindowClass> classFrom(const ClassRecord& wc) {
  auto cls = std::make_shared<WindowClass>();
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  cls->instance = wc.hInstance;
  cls->icon = wc.hIcon;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;
  // Negative sizes become 0 (-4 gives 0, 8 stays 8). CreateWindowExW casts windowExtra to size_t,
  // where a negative number would turn into a huge allocation.
  cls->classExtra = wc.cbClsExtra > 0 ? wc.cbClsExtra : 0;
  cls->windowExtra = wc.cbWndExtra > 0 ? wc.cbWndExtra : 0;
  return cls;
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = classFrom(*wc);
  cls->iconSmall = wc->hIconSm;
  return registerClass(cls, wc->lpszClassName);
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerClass(classFrom(*wc), wc->lpszClassName);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  if (!lpClassName) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  auto& r = win32::detail::registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::shared_ptr<WindowClass> cls = findClassLocked(lpClassName);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  {
    // windowCount changes under windowLock(), so it must be read under it too.
    std::lock_guard<std::mutex> windows(windowLock());
    if (cls->windowCount > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  std::erase(r.classes, cls);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  auto cls = findClass(lpszClass);
  if (!cls || !lpwcx) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  lpwcx->style = cls->style;
  lpwcx->lpfnWndProc = cls->proc;
  lpwcx->cbClsExtra = cls->classExtra;
  lpwcx->cbWndExtra = cls->windowExtra;
  lpwcx->hInstance = cls->instance;
  lpwcx->hIcon = cls->icon;
  lpwcx->hCursor = cls->cursor;
  lpwcx->hbrBackground = cls->background;
  lpwcx->lpszMenuName = nullptr;
  lpwcx->lpszClassName = cls->name.c_str();  // lives as long as the class
  lpwcx->hIconSm = cls->iconSmall;
  return cls->atom;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto window = lookupWindow(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::wstring& name = window->windowClass->name;
  // Leaves room for the terminator: "Button" with nMaxCount 4 copies min(6, 3) = 3 characters,
  // stores "But" and returns 3. With nMaxCount 1 only the terminator is written.
  const size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  std::wmemcpy(lpClassName, name.c_str(), n);
  lpClassName[n] = L'\0';
  return static_cast<int>(n);
}

const wchar_t* win32::detail::registerLayerClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The result is not looked at: when the name is already registered, the first class stays and
  // the name is still returned.
  RegisterClassExW(&wc);
  return name;
}
