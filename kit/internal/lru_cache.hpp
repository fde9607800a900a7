// A cache of values by key within a budget of cost (bytes, or entries at a cost of one each). A
// new value makes room by letting go of the least recently used values, but never of those used
// in the current round (a frame's layout and painting): a frame that needs more than the budget
// keeps what fits and does the rest again each frame, instead of each value pushing out the next
// one the frame needs. A value that finds no room is only held until the round ends. Internal to
// the kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "cache_key.hpp"

namespace kit {

// The budget and what a cache holds, for tests and figures.
struct CacheUse {
    std::string_view name;
    std::size_t cost = 0, budget = 0;
    std::size_t let_go = 0;  // values let go, or only held for their round, for want of room
    std::size_t held = 0;    // the cost of the values held until the round ends
    bool bytes = true;       // cost and budget are bytes, not values
};

// What keeping a value costs a cache besides the value's own memory: its entry in the list and
// the index (about 150 bytes, measured) and its key, which past 15 bytes is an allocation of its
// own. Caches whose values vary in size count their bytes with it, so that a budget of bytes
// bounds what they hold whatever the values are.
constexpr std::size_t entry_bytes(std::size_t key_size = 0) { return 160 + key_size; }

template <class V, class Key = std::string>
class LruCache {
    // Text keys are looked up by view (a CacheKey's, without a copy) and indexed by a view of the
    // key the entry keeps.
    static constexpr bool text = std::is_same_v<Key, std::string>;
    using Lookup = std::conditional_t<text, std::string_view, Key>;
    using Hash = std::conditional_t<text, KeyHash, std::hash<Key>>;

public:
    explicit LruCache(std::size_t budget) : budget_(budget) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;
    LruCache(LruCache&&) = default;
    LruCache& operator=(LruCache&&) = default;

    // The value of `key`, now the most recently used; null when there is none.
    V* find(Lookup key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        Entry& e = *it->second;
        e.round = round_;
        if (!e.held) entries_.splice(entries_.begin(), entries_, it->second);
        return &e.value;
    }
    bool contains(Lookup key) const { return index_.contains(key); }

    // Keeps `value` for `key` (replacing any value it had), letting go of the least recently used
    // values of earlier rounds as far as `cost` needs; held only for this round when that does not
    // make room. The reference lasts until the value is let go: at least until the round ends.
    // A value replaced after it was used in this round is held until the round ends too.
    V& insert(Key key, V value, std::size_t cost) {
        if (auto it = index_.find(Lookup(key)); it != index_.end()) replace(it->second);
        while (cost_ + cost > budget_ && !entries_.empty() && entries_.back().round != round_) {
            erase(std::prev(entries_.end()));
            ++let_go_;
        }
        bool room = cost_ + cost <= budget_;
        auto& list = room ? entries_ : held_;
        list.push_front(Entry{std::move(key), std::move(value), cost, round_, !room});
        if (room) {
            cost_ += cost;
        } else {
            held_cost_ += cost;
            ++let_go_;
        }
        index_.emplace(Lookup(list.front().key), list.begin());
        return list.front().value;
    }

    // Ends the round: what was only held goes, and what it used may be let go from now on.
    void next_round() {
        while (!held_.empty()) {
            index_.erase(Lookup(held_.front().key));
            held_.pop_front();
        }
        replaced_.clear();
        held_cost_ = 0;
        ++round_;
    }

    void clear() {
        index_.clear();
        entries_.clear();
        held_.clear();
        replaced_.clear();
        cost_ = held_cost_ = 0;
    }

    // Every value kept, least recently used last.
    template <class F>
    void for_each(F&& f) {
        for (auto& e : entries_) f(e.value);
    }
    template <class F>
    void for_each(F&& f) const {
        for (const auto& e : entries_) f(e.value);
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t cost() const { return cost_; }
    std::size_t budget() const { return budget_; }
    std::size_t let_go() const { return let_go_; }
    std::size_t held() const { return held_cost_; }
    CacheUse use(std::string_view name) const {
        return {name, cost_, budget_, let_go_, held_cost_};
    }

private:
    struct Entry {
        Key key;
        V value;
        std::size_t cost;
        std::uint64_t round;
        bool held;  // not kept: only until the round ends
    };
    using Iterator = typename std::list<Entry>::iterator;

    // A value of an earlier round goes at once; one of this round leaves the index and is held
    // until the round ends (the node moves, the value stays where references point).
    void replace(Iterator it) {
        if (it->round != round_) return erase(it);
        index_.erase(Lookup(it->key));
        if (!it->held) {
            cost_ -= it->cost;
            held_cost_ += it->cost;
        }
        replaced_.splice(replaced_.begin(), it->held ? held_ : entries_, it);
    }

    void erase(Iterator it) {
        index_.erase(Lookup(it->key));
        if (it->held) {
            held_cost_ -= it->cost;
            held_.erase(it);
            return;
        }
        cost_ -= it->cost;
        entries_.erase(it);
    }

    std::size_t budget_, cost_ = 0, held_cost_ = 0, let_go_ = 0;
    std::uint64_t round_ = 1;
    std::list<Entry> entries_;  // kept, the most recently used first
    std::list<Entry> held_;
    std::list<Entry> replaced_;  // out of the index, held until the round ends
    std::unordered_map<Lookup, Iterator, Hash, std::equal_to<>> index_;
};

}  // namespace kit
