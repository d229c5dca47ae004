#pragma once

#include "Runtime/High/High.h"
