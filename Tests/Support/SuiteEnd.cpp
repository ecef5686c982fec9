/*
 * Keeps one process-wide stack of work; each item leaves the stack before it runs, so work may
 * register more, which then runs next.
 */
#include "Support/SuiteEnd.h"

#include <utility>
#include <vector>

namespace corvelle::testing {

namespace {
std::vector<std::function<void()>>& pending() {
    static std::vector<std::function<void()>> work;
    return work;
}
} // namespace

void atSuiteEnd(std::function<void()> work) {
    pending().push_back(std::move(work));
}

void runSuiteEnd() {
    auto& work = pending();
    while (!work.empty()) {
        auto next = std::move(work.back());
        work.pop_back();
        next();
    }
}

} // namespace corvelle::testing
