#pragma once

#include "AccessibleProgramTest.h"

namespace corvelle::testing {

// An AccessibleProgramTest whose program is named by the test class and started for each test.
class FixtureProgramTest : public AccessibleProgramTest {
protected:
    virtual const char* program() const = 0;

    void SetUp() override { start(program()); }
};

} // namespace corvelle::testing
