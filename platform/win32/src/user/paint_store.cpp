// Backing surfaces and the DCs handed out over them.
#include "paint_store.h"

#include <atomic>
#include <map>
#include <mutex>

#include "../window_table.h"
#include "win32/backend.h"

namespace win32::detail {
namespace {

// Guards both maps below. It is not held while a factory function runs.
std::mutex g_mutex;
std::map<HWND, cairo_surface_t*>& surfaces() {
  // Allocated once and never deleted, so the map can still be used while static objects are being
  // destroyed at exit.
  static auto* map = new std::map<HWND, cairo_surface_t*>();
  return *map;
}
// DCs of our own, for when no GDI layer is installed: handle -> surface.
std::map<HDC, cairo_surface_t*>& ownDCs() {
  static auto* map = new std::map<HDC, cairo_surface_t*>();
  return *map;
}
// Atomic because makeSurfaceDC draws the next handle value before it takes g_mutex.
std::atomic<uintptr_t> g_nextDC{0x7D000000};
std::atomic<const Win32SurfaceDCFactory*> g_factory{nullptr};

cairo_surface_t* makeSurface(int width, int height) {
  // A zero or negative side becomes 1, so cairo gets a size it can make an image of even for a
  // collapsed window.
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width > 0 ? width : 1, height > 0 ? height : 1);
}

}  // namespace

cairo_surface_t* backingSurface(HWND hwnd) {
  RECT rect{};
  {
    // The size is read under windowLock(), which is released before g_mutex is taken. The two
    // locks are never nested here, so no order between them has to be kept.
    std::lock_guard<std::mutex> lock(windowLock());
    auto window = lookupWindowLocked(hwnd);
    if (!window) return nullptr;
    rect = window->rect;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& map = surfaces();
  auto it = map.find(hwnd);
  if (it != map.end()) return it->second;
  cairo_surface_t* surface = makeSurface(rect.right - rect.left, rect.bottom - rect.top);
  map[hwnd] = surface;
  return surface;
}

void resizeBacking(HWND hwnd, int width, int height) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& map = surfaces();
  auto it = map.find(hwnd);
  // A window that has no surface yet needs none here: backingSurface makes it at the window's
  // current size on first use.
  if (it == map.end()) return;
  cairo_surface_t* old = it->second;
  if (cairo_image_surface_get_width(old) == width && cairo_image_surface_get_height(old) == height) return;
  // Keep what was drawn: a resize repaints only what it uncovers.
  cairo_surface_t* surface = makeSurface(width, height);
  cairo_t* cr = cairo_create(surface);
  // The old image goes in at the top left corner. Growing from 100 to 120 wide leaves the 20 new
  // columns transparent until they are painted; shrinking crops.
  cairo_set_source_surface(cr, old, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  it->second = surface;
  // Gives up the map's reference only; a DC of ours still open over the old surface holds its own.
  cairo_surface_destroy(old);
}

void dropBacking(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& map = surfaces();
  auto it = map.find(hwnd);
  if (it == map.end()) return;
  cairo_surface_destroy(it->second);
  map.erase(it);
}

HDC makeSurfaceDC(cairo_surface_t* surface) {
  if (const Win32SurfaceDCFactory* factory = g_factory.load(); factory && factory->create)
    return factory->create(surface);
  HDC hdc = reinterpret_cast<HDC>(g_nextDC.fetch_add(1));
  std::lock_guard<std::mutex> lock(g_mutex);
  // The DC takes a reference of its own, so the caller keeps, and must still release, the one it
  // came with.
  ownDCs()[hdc] = cairo_surface_reference(surface);
  return hdc;
}

void freeSurfaceDC(HDC hdc) {
  {
    // Our own table is searched first whatever factory is installed, so a DC made before a factory
    // was set is still released here and not handed to that factory.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = ownDCs().find(hdc);
    if (it != ownDCs().end()) {
      cairo_surface_destroy(it->second);
      ownDCs().erase(it);
      return;
    }
  }
  if (const Win32SurfaceDCFactory* factory = g_factory.load(); factory && factory->destroy) factory->destroy(hdc);
}

}  // namespace win32::detail

void Win32SetSurfaceDCFactory(const Win32SurfaceDCFactory* factory) {
  // The struct is copied, so the caller's need not outlive the call. The copy it replaces is not
  // freed, so a thread that has already loaded the old pointer can go on using it.
  win32::detail::g_factory.store(factory ? new Win32SurfaceDCFactory(*factory) : nullptr);
}

void* Win32SurfaceOfDC(HDC hdc) {
  {
    std::lock_guard<std::mutex> lock(win32::detail::g_mutex);
    auto& own = win32::detail::ownDCs();
    auto it = own.find(hdc);
    // For a DC of ours the surface is borrowed: no reference is added, and it must not be used
    // after the DC is freed.
    if (it != own.end()) return it->second;
  }
  const Win32SurfaceDCFactory* factory = win32::detail::g_factory.load();
  return factory && factory->surfaceOf ? factory->surfaceOf(hdc) : nullptr;
}

HDC Win32CreateSurfaceDC(void* cairoSurface) {
  return cairoSurface ? win32::detail::makeSurfaceDC(static_cast<cairo_surface_t*>(cairoSurface)) : nullptr;
}

void Win32DeleteSurfaceDC(HDC hdc) { win32::detail::freeSurfaceDC(hdc); }
