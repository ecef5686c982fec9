#include <QCoreApplication>
#include <gtest/gtest.h>

// The suites' main. Tests that need the application object make it on first use; it is destroyed
// here, before the process's statics, so that Qt's own threads (the network session's among them)
// end in order instead of running on while the statics they use are torn down.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    delete QCoreApplication::instance();
    return status;
}
