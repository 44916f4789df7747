#pragma once

// Where a test holds the program at a moment it cannot reach from outside
// (a save written and not committed, a copy half made): when the
// environment variable `variable` names a FIFO, the call waits until the
// test closes its end; otherwise it returns at once, as in every user's run.
void WaitAtTestGate(const char* variable);
