#include "Runtime/Low/Low.h"

#include <vector>
#include "gtest/gtest.h"
