#include "Support/SuiteEnd.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The suites' main. The application object and Qt's own threads (the network session's among
// them) live until the process ends; ending it normally would tear down the statics those
// threads still use while they run. So the leak check runs here, while everything is in place,
// and the process ends without running the static destructors.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    corvelle::testing::runSuiteEnd();
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0)
        status = 1;
#endif
    std::fflush(nullptr);
    ::_exit(status);
}
