#pragma once

// A fixture program of the suite on the shared private desktop, read over its accessibility bus
// (AccessibleApplication) and driven over its standard input.
#include "Support/AccessibleApplication.h"
#include "Support/ChildProcess.h"
#include "Support/PrivateDesktop.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace corvelle {

class AccessibleProgramTest : public ::testing::Test {
protected:
    // Starts the program; it prints "ready <pid>" first.
    void start(const std::string& program) {
        desktop_ = &testing::PrivateDesktop::shared();
        if (!desktop_->skipReason().empty())
            GTEST_SKIP() << desktop_->skipReason();
        ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
        desktop_->applyEnvironment();
        auto environment = desktop_->environment();
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        environment["QT_SCALE_FACTOR"] = "1";
        fixture_ = std::make_unique<testing::ChildProcess>(testing::buildDir() / "fixtures" / program,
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

    testing::AccessibleApplication program() const { return testing::AccessibleApplication(fixture_->pid()); }

    static bool has(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    testing::PrivateDesktop* desktop_ = nullptr;
    std::unique_ptr<testing::ChildProcess> fixture_;
};

} // namespace corvelle
