// The special bad-block-mark table lives with the manager core.
#pragma once
#include "bbm/SpecialBBmarkTable.h"
