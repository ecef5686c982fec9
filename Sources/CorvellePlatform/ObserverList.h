#pragma once

#include "CorvellePlatform/Subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace corvelle {

// Callbacks told of one kind of change, each while its subscription lives. One thread only (the
// one that adds and notifies); a callback may end its own or another's subscription.
class ObserverList {
public:
    Subscription add(std::function<void()> observer) {
        const int id = next_++;
        observers_->emplace(id, std::move(observer));
        return Subscription([observers = std::weak_ptr(observers_), id] {
            if (auto alive = observers.lock())
                alive->erase(id);
        });
    }
    void notify() {
        std::vector<int> ids;
        for (const auto& entry : *observers_)
            ids.push_back(entry.first);
        for (const int id : ids)
            if (auto found = observers_->find(id); found != observers_->end()) {
                auto observer = found->second;
                observer();
            }
    }
    bool isEmpty() const { return observers_->empty(); }

private:
    std::shared_ptr<std::map<int, std::function<void()>>> observers_ =
        std::make_shared<std::map<int, std::function<void()>>>();
    int next_ = 0;
};

} // namespace corvelle
