// Tray icons' tips in the framework's own tool tip: the display layer tells
// of a pointer over an icon on its reading thread; this hands it to the
// UI thread that installed it, where one STipCtrl shows it.
#pragma once

namespace ORIEL {

// Installs the presenter for the calling thread (the UI thread); the
// second call, from any thread, changes nothing until RemoveTrayTips.
void InstallTrayTips();
// Takes the presenter away and destroys its windows; on the thread that
// installed it.
void RemoveTrayTips();

}  // namespace ORIEL
