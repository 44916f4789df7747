#include "base/Thing.h"
