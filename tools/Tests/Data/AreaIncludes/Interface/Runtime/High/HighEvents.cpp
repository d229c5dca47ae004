#include "Runtime/High/HighEvents.h"
#include "Runtime/Registry/Registry.h"
