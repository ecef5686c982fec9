#pragma once

#include <QHash>
#include <QList>
#include <optional>
#include <utility>

namespace corvelle {

// A bounded map that evicts the least recently used entry. The use order is a plain list scanned
// linearly: the engine's capacities are small.
template <class Key, class Value> class LRUCache {
public:
    explicit LRUCache(qsizetype capacity) : capacity_(capacity) {}

    qsizetype capacity() const { return capacity_; }
    qsizetype size() const { return storage_.size(); }
    // Least recently used first.
    const QList<Key>& order() const { return order_; }

    // A hit counts as a use.
    std::optional<Value> value(const Key& key) {
        auto found = storage_.find(key);
        if (found == storage_.end())
            return std::nullopt;
        Value value = *found;
        touch(key);
        return value;
    }

    // Replacing a value counts as a use and evicts nothing; a new key may evict the oldest.
    void set(Value value, const Key& key) {
        const bool existed = storage_.contains(key);
        storage_.insert(key, std::move(value));
        if (existed) {
            touch(key);
            return;
        }
        order_.append(key);
        if (order_.size() > capacity_)
            storage_.remove(order_.takeFirst());
    }

    void removeValue(const Key& key) {
        if (storage_.remove(key) > 0)
            order_.removeOne(key);
    }

private:
    void touch(const Key& key) {
        order_.removeOne(key);
        order_.append(key);
    }

    qsizetype capacity_;
    QHash<Key, Value> storage_;
    QList<Key> order_;
};

// A bounded set, least recently used element evicted first.
template <class Element> class BoundedSet {
public:
    explicit BoundedSet(qsizetype capacity) : cache_(capacity) {}

    void insert(const Element& element) { cache_.set(Empty{}, element); }
    // A hit counts as a use.
    bool contains(const Element& element) { return cache_.value(element).has_value(); }
    void remove(const Element& element) { cache_.removeValue(element); }

    // Least recently used first.
    const QList<Element>& order() const { return cache_.order(); }
    qsizetype size() const { return cache_.size(); }

private:
    struct Empty {};
    LRUCache<Element, Empty> cache_;
};

} // namespace corvelle
