// Our JSON layer over nlohmann-json: strict parsing into a `json::Value` that keeps every member
// as written, typed reading of records and maps, and the pretty and compact writers of our files.
//
// Reading. `json::parse` accepts exactly one JSON value with white space around it: no trailing
// text, no byte-order mark, no comments, valid UTF-8 only, nesting at most `max_depth` deep.
// Objects keep all their members in document order, duplicates included, so that each reader
// decides what a key given twice means:
//   - a record (`json::Record`) has fixed member names: a key given twice makes it invalid;
//     unknown members are ignored;
//   - a map (`std::map<std::string, T>`) has free keys: a key given twice keeps the later value;
//   - `Value::find`, the generic look-up, also takes the later member.
// `json::Read<T>` turns a value into a T or an `Invalid`; it knows bool, text, unsigned whole
// numbers (range-checked: no sign, no fraction, no exponent form, "1.0" included), `Mode`,
// `std::optional<T>` (null is absent), `std::vector<T>` (`FirstItems` keeps the first N),
// `std::map<std::string, T>` and `Value`.
// Specialise it for a record type with a `json::Record`:
//
//     template <> struct json::Read<WifiPhone> {
//         static json::Result<WifiPhone> from(const json::Value& value) {
//             json::Record record(value);
//             WifiPhone phone{.address = record.required<std::string>("address"),
//                             .name = record.optional<std::optional<std::string>>("name")};
//             return record.finish(std::move(phone));
//         }
//     };
//
// Writing. Build a `Value` (objects as lists of members, written in the order given) and call
// `json::pretty` (two-space indentation, "key": value, "[]" and "{}" for empty containers, no
// line break at the end) or `json::compact` (no white space). Strings escape only the quotation
// mark, the backslash and the characters below U+0020 (\b \t \n \f \r, else \u00xx in lower-case
// hex); "/", DEL and non-ASCII characters are written as they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <concepts>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model.hpp"

namespace json {

struct Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;  // document order; a key may appear more than once

// Why a document or a value is not what the reader wanted.
struct Invalid {
    std::string what;
    bool operator==(const Invalid&) const = default;
};

template <class T>
using Result = std::expected<T, Invalid>;

struct Value {
    // Whole numbers keep their sign class: the parser gives negatives as int64, others as uint64.
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
                 Object>
        data;

    Value() : data(nullptr) {}
    Value(std::nullptr_t) : data(nullptr) {}
    Value(bool b) : data(b) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(std::string_view s) : data(std::string(s)) {}
    Value(std::string s) : data(std::move(s)) {}
    template <std::unsigned_integral U>
    requires(!std::same_as<U, bool>) Value(U n) : data(static_cast<std::uint64_t>(n)) {}
    template <std::signed_integral S>
    Value(S n) : data(static_cast<std::int64_t>(n)) {}
    Value(double d) : data(d) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
    // The boolean, when this is one.
    std::optional<bool> boolean() const;
    // The last member named `key` of an object; nullptr when absent or not an object.
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&) = default;
};

// Deeper documents are refused, so that no untrusted text can exhaust the stack.
inline constexpr std::size_t max_depth = 256;

Result<Value> parse(std::string_view text);

std::string pretty(const Value& value);
std::string compact(const Value& value);

// Typed reading; see the header comment.
template <class T>
struct Read;

template <class T>
Result<T> read(const Value& value) {
    return Read<T>::from(value);
}

// Parses `text` and reads it as a T.
template <class T>
Result<T> read_document(std::string_view text) {
    Result<Value> value = parse(text);
    if (!value) return std::unexpected(value.error());
    return read<T>(*value);
}

// Reads the members of one record object. The first failure sticks: later reads give defaults
// and `finish` returns that failure instead of the value built.
class Record {
public:
    explicit Record(const Value& value);

    // The member's value; a missing member is a failure.
    template <class T>
    T required(std::string_view key) {
        return take<T>(key, false, T{});
    }
    // The member's value, or `absent` when the member is missing.
    template <class T>
    T optional(std::string_view key, T absent = T{}) {
        return take<T>(key, true, std::move(absent));
    }

    bool ok() const { return !error_; }
    const std::optional<Invalid>& error() const { return error_; }

    template <class T>
    Result<T> finish(T value) const {
        if (error_) return std::unexpected(*error_);
        return value;
    }

private:
    const Object* members_ = nullptr;
    std::optional<Invalid> error_;

    const Value* member(std::string_view key) const;
    void fail(std::string_view key, const Invalid& why);

    template <class T>
    T take(std::string_view key, bool may_be_absent, T absent) {
        if (error_) return absent;
        const Value* value = member(key);
        if (!value) {
            if (!may_be_absent) fail(key, Invalid{"missing"});
            return absent;
        }
        Result<T> got = read<T>(*value);
        if (!got) {
            fail(key, got.error());
            return absent;
        }
        return std::move(*got);
    }
};

template <>
struct Read<Value> {
    static Result<Value> from(const Value& value) { return value; }
};

template <>
struct Read<bool> {
    static Result<bool> from(const Value& value);
};

template <>
struct Read<std::string> {
    static Result<std::string> from(const Value& value);
};

// A whole number within 0..=max.
Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max);

template <std::unsigned_integral U>
requires(!std::same_as<U, bool>) struct Read<U> {
    static Result<U> from(const Value& value) {
        Result<std::uint64_t> n = read_unsigned(value, static_cast<U>(-1));
        if (!n) return std::unexpected(n.error());
        return static_cast<U>(*n);
    }
};

// The lower-case name as a string, or an object whose single member is that name with null.
template <>
struct Read<Mode> {
    static Result<Mode> from(const Value& value);
};

template <class T>
struct Read<std::optional<T>> {
    static Result<std::optional<T>> from(const Value& value) {
        if (value.is_null()) return std::optional<T>();
        Result<T> got = read<T>(value);
        if (!got) return std::unexpected(got.error());
        return std::optional<T>(std::move(*got));
    }
};

// The items of an array read as T, the first `keep` of them kept; every one must read.
template <class T>
Result<std::vector<T>> read_items(const Value& value, std::size_t keep) {
    const auto* items = std::get_if<Array>(&value.data);
    if (!items) return std::unexpected(Invalid{"expected an array"});
    std::vector<T> out;
    out.reserve(std::min(items->size(), keep));
    for (const Value& item : *items) {
        Result<T> got = read<T>(item);
        if (!got) return std::unexpected(got.error());
        if (out.size() < keep) out.push_back(std::move(*got));
    }
    return out;
}

template <class T>
struct Read<std::vector<T>> {
    static Result<std::vector<T>> from(const Value& value) {
        return read_items<T>(value, SIZE_MAX);
    }
};

// An array of which only the first `N` items are kept, for a list the program bounds: a file
// may hold more, each of which is still checked.
template <class T, std::size_t N>
struct FirstItems {
    std::vector<T> items;
};

template <class T, std::size_t N>
struct Read<FirstItems<T, N>> {
    static Result<FirstItems<T, N>> from(const Value& value) {
        Result<std::vector<T>> items = read_items<T>(value, N);
        if (!items) return std::unexpected(items.error());
        return FirstItems<T, N>{std::move(*items)};
    }
};

// An object with free keys; a key given twice keeps the later value.
template <class T, class Compare>
struct Read<std::map<std::string, T, Compare>> {
    static Result<std::map<std::string, T, Compare>> from(const Value& value) {
        const auto* members = std::get_if<Object>(&value.data);
        if (!members) return std::unexpected(Invalid{"expected an object"});
        std::map<std::string, T, Compare> out;
        for (const auto& [key, item] : *members) {
            Result<T> got = read<T>(item);
            if (!got) return std::unexpected(Invalid{key + ": " + got.error().what});
            out.insert_or_assign(key, std::move(*got));
        }
        return out;
    }
};

}  // namespace json
