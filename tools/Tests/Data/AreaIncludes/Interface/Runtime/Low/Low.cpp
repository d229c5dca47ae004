#include "Runtime/Low/ILowEvents.h"
#include "Runtime/Registry/Registry.h"
