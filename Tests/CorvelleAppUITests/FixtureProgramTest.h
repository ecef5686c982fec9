#pragma once

#include "Support/ChildProcess.h"
#include "Support/PrivateDesktop.h"
#include "Support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace corvelle::testing {

// A fixture program (from the build's fixtures folder) on the shared private desktop with the
// accessibility bus, its widgets on the bus, talked to over its standard input and output: it
// prints "ready <pid>" once its windows are shown and quits on "quit".
class FixtureProgramTest : public ::testing::Test {
protected:
    virtual const char* program() const = 0;

    void SetUp() override {
        desktop_ = &PrivateDesktop::shared();
        if (!desktop_->skipReason().empty())
            GTEST_SKIP() << desktop_->skipReason();
        ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
        desktop_->applyEnvironment();
        auto environment = desktop_->environment();
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        environment["QT_SCALE_FACTOR"] = "1";
        fixture_ = std::make_unique<ChildProcess>(buildDir() / "fixtures" / program(),
                                                  std::vector<std::string>{}, environment);
        const auto ready = fixture_->readLine(std::chrono::seconds(60));
        ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << fixture_->errorOutput();
    }
    void TearDown() override {
        if (fixture_) {
            fixture_->write("quit\n");
            fixture_->closeInput();
            fixture_->wait(std::chrono::seconds(10));
        }
    }

    // The program's next line, without its line feed.
    std::string line() {
        const auto read = fixture_->readLine(std::chrono::seconds(30));
        return read ? std::string(read->substr(0, read->find_last_not_of("\r\n") + 1))
                    : std::string("(nothing)");
    }

    PrivateDesktop* desktop_ = nullptr;
    std::unique_ptr<ChildProcess> fixture_;
};

} // namespace corvelle::testing
