#pragma once

#include <memory>
#include <utility>

namespace corvelle {

// The one process-wide instance of a store. It is made on first use and never destroyed, so it
// outlives the Qt application at exit. Tests start from a fresh instance with replace().
template <class T> class SharedInstance {
public:
    template <class Make> static T& get(Make&& make) {
        auto& instance = slot();
        if (!instance)
            instance = std::forward<Make>(make)();
        return *instance;
    }

    // Test only: the next lookup answers `instance`, or a freshly made one when it is empty. The
    // previous instance is destroyed, so nothing may still hold on to it.
    static void replace(std::unique_ptr<T> instance) { slot() = std::move(instance); }

private:
    static std::unique_ptr<T>& slot() {
        static auto* instance = new std::unique_ptr<T>();
        return *instance;
    }
};

} // namespace corvelle
