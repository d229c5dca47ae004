#include "Runtime/High/High.h"
#include "Runtime/Testing/Support.h"
