#pragma once
// Named like a system header: <time.h> in angle brackets elsewhere is the
// system's, not this one.
struct Clock {};
