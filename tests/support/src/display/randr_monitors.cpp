/*
 * Lays RandR monitors of equal size in a row on the X screen, removes them by name, and checks
 * that one rectangle lies inside another. The first monitor takes the screen's first output and
 * the others have none, so one output is enough.
 */
#include "support/display/randr_monitors.h"

#include <X11/extensions/Xrandr.h>

namespace {

// A monitor of width x height at `x`; with `output`, that output's own
// monitor gives way to it.
void AddMonitor(Display* d, const std::string& name, int x, int width, int height, bool primary, RROutput output) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(d, output ? 1 : 0);
  if (output) monitor->outputs[0] = output;
  monitor->name = XInternAtom(d, name.c_str(), False);
  monitor->primary = primary ? True : False;
  monitor->automatic = False;
  monitor->x = x;
  monitor->y = 0;
  monitor->width = width;
  monitor->height = height;
  // Millimetres at 96 dots an inch.
  monitor->mwidth = width * 254 / 960;
  // Integer division drops the fraction: a height of 1080 gives 1080 * 254 / 960 = 285 mm.
  monitor->mheight = height * 254 / 960;
  XRRSetMonitor(d, DefaultRootWindow(d), monitor);
  XFree(monitor);
}

}  // namespace

bool LayMonitorsSideBySide(Display* d, const std::vector<std::string>& names, size_t primary, int width, int height) {
  XRRScreenResources* resources = XRRGetScreenResources(d, DefaultRootWindow(d));
  if (!resources) return false;
  // The id is copied out before the resources are freed; 0 means no output, and then no monitor is
  // added.
  const RROutput output = resources->noutput > 0 ? resources->outputs[0] : 0;
  XRRFreeScreenResources(resources);
  if (!output) return false;
  // Width 800 puts the monitors at 0, 800 and 1600; a `primary` beyond the list marks none.
  for (size_t i = 0; i < names.size(); ++i)
    AddMonitor(d, names[i], static_cast<int>(i) * width, width, height, i == primary, i == 0 ? output : 0);
  return true;
}

void RemoveMonitor(Display* d, const std::string& name) {
  XRRDeleteMonitor(d, DefaultRootWindow(d), XInternAtom(d, name.c_str(), False));
}

::testing::AssertionResult RectWithin(const RECT& inner, const RECT& outer) {
  // Shared edges count as within.
  if (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << inner.left << "," << inner.top << ")-(" << inner.right << ","
                                       << inner.bottom << ") is not within (" << outer.left << "," << outer.top << ")-("
                                       << outer.right << "," << outer.bottom << ")";
}
