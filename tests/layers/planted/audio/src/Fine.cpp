#include "base/Thing.h"

#include <time.h>
#include <vector>
