#pragma once

// The in-memory domain moved to the production platform (the snapshot renderer uses it); this
// keeps older includes building.
#include "CorvellePlatform/MemoryUserDefaults.h"
