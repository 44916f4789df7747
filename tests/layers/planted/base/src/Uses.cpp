#include "base/Thing.h"

#include "logic/Record.h"
#include <logic/Record.h>
