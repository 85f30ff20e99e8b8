// A table of at most a fixed number of entries that makes room by dropping the entry used
// least recently. Every operation costs the same at any size: a hash lookup and a few links.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Key, class Value, class Hash = std::hash<Key>>
class LruTable {
public:
    explicit LruTable(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
        nodes_.reserve(capacity_);
        index_.reserve(capacity_);
    }

    std::size_t size() const { return nodes_.size(); }

    void clear() {
        nodes_.clear();
        index_.clear();
        head_ = tail_ = kNone;
    }

    // The entry of `key`, or null; its place in the order stays.
    const Value* find(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &nodes_[it->second].value;
    }

    // The entry of `key`, made value-initialised when missing (the least recently used entry
    // goes when the table is full), and now the most recently used.
    Value& use(const Key& key) {
        auto it = index_.find(key);
        std::uint32_t n;
        if (it != index_.end()) {
            n = it->second;
            unlink(n);
        } else if (nodes_.size() < capacity_) {
            n = std::uint32_t(nodes_.size());
            nodes_.push_back(Node{key, Value{}, kNone, kNone});
            index_.emplace(key, n);
        } else {
            n = tail_;
            unlink(n);
            auto handle = index_.extract(nodes_[n].key);  // its allocation is reused
            handle.key() = key;
            index_.insert(std::move(handle));
            nodes_[n].key = key;
            nodes_[n].value = Value{};
        }
        linkFront(n);
        return nodes_[n].value;
    }

    // The key used least recently (the next to go); the table must not be empty.
    const Key& oldest() const { return nodes_[tail_].key; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Node {
        Key key;
        Value value;
        std::uint32_t prev, next;  // towards the most and the least recently used
    };

    void unlink(std::uint32_t n) {
        Node& node = nodes_[n];
        if (node.prev != kNone)
            nodes_[node.prev].next = node.next;
        else
            head_ = node.next;
        if (node.next != kNone)
            nodes_[node.next].prev = node.prev;
        else
            tail_ = node.prev;
        node.prev = node.next = kNone;
    }
    void linkFront(std::uint32_t n) {
        nodes_[n].prev = kNone;
        nodes_[n].next = head_;
        if (head_ != kNone) nodes_[head_].prev = n;
        head_ = n;
        if (tail_ == kNone) tail_ = n;
    }

    std::size_t capacity_;
    std::vector<Node> nodes_;
    std::unordered_map<Key, std::uint32_t, Hash> index_;
    std::uint32_t head_ = kNone, tail_ = kNone;
};
