#pragma once
// Paints, now, the windows of this thread that wait for it. The loop hands
// out posted messages before paints: a run of them (a recording's end, then
// the list's steps, then its new row) would keep a window uncovered
// meanwhile unpainted until the last. A handler of such a run calls this
// first, so the window is never behind by more than one of them.
void PaintWaitingWindows();
