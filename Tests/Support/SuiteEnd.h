#pragma once

#include <functional>

namespace corvelle::testing {

// The suites end without running static destructors (TestMain.cpp), so what must be stopped when
// a suite ends (the daemons of a desktop shared by its tests) registers here; the suite's main
// runs it after the last test, in reverse order of registration.
void atSuiteEnd(std::function<void()> work);
void runSuiteEnd();

} // namespace corvelle::testing
