#include "Runtime/Low/ILowEvents.h"
#include "Runtime/High/HighEvents.h"
