#pragma once

#include "Runtime/Low/ILowEvents.h"
