// The one tip lives with the tip dialog, in the controls.
#pragma once

#include "controls/SharedTip.h"
