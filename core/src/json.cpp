// Strict JSON parsing into `json::Value` through nlohmann's SAX interface, typed reads of the
// basic kinds, and a one-pass writer of our file layout.
#include "json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text.hpp"

namespace json {

namespace {

using Nlohmann = nlohmann::ordered_json;

// Builds a `Value` from SAX events, keeping every member of an object as written.
class Builder {
public:
    Value root;
    std::optional<Invalid> failure;

    bool null() { return add(nullptr); }
    bool boolean(bool b) { return add(b); }
    // nlohmann sends "-0" here too; only negatives stay signed, so that equal numbers compare
    // equal.
    bool number_integer(std::int64_t n) {
        return n < 0 ? add(n) : add(static_cast<std::uint64_t>(n));
    }
    bool number_unsigned(std::uint64_t n) { return add(n); }
    bool number_float(double d, const std::string&) { return add(d); }
    bool string(std::string& s) { return add(std::move(s)); }
    bool binary(Nlohmann::binary_t&) { return stop("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(Object{}); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Array{}); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        return stop(e.what());
    }

private:
    // The containers still open, innermost last. A container's storage only grows while it is
    // innermost, so the pointers to the outer ones stay valid.
    std::vector<Value*> open_;
    std::string key_;

    bool stop(std::string what) {
        if (!failure) failure = Invalid{std::move(what)};
        return false;
    }

    Value* add(Value value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Value& parent = *open_.back();
        if (auto* members = std::get_if<Object>(&parent.data)) {
            members->emplace_back(std::move(key_), std::move(value));
            return &members->back().second;
        }
        auto& items = std::get<Array>(parent.data);
        items.push_back(std::move(value));
        return &items.back();
    }

    bool open(Value container) {
        if (open_.size() >= max_depth) return stop("nested too deeply");
        open_.push_back(add(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }
};

// Writes a value in one pass, appending each piece once, so that the cost grows with the
// output alone (objects are lists here, never looked up by key). `indent` < 0 is compact.
class Writer {
public:
    explicit Writer(int indent) : indent_(indent) {}

    std::string take() && { return std::move(out_); }

    void value(const Value& value, std::size_t depth) {
        std::visit([&](const auto& v) { write(v, depth); }, value.data);
    }

private:
    int indent_;
    std::string out_;

    void write(std::nullptr_t, std::size_t) { out_ += "null"; }
    void write(bool b, std::size_t) { out_ += b ? "true" : "false"; }
    void write(std::int64_t n, std::size_t) { out_ += std::to_string(n); }
    void write(std::uint64_t n, std::size_t) { out_ += std::to_string(n); }
    // nlohmann's shortest round-trip form ("1.0", "1e+100"), and null for what JSON cannot hold.
    void write(double d, std::size_t) { out_ += Nlohmann(d).dump(); }
    void write(const std::string& s, std::size_t) { string(s); }

    void write(const Array& items, std::size_t depth) {
        container('[', ']', items.size(), depth,
                  [&](std::size_t i) { value(items[i], depth + 1); });
    }
    void write(const Object& members, std::size_t depth) {
        container('{', '}', members.size(), depth, [&](std::size_t i) {
            string(members[i].first);
            out_ += indent_ < 0 ? ":" : ": ";
            value(members[i].second, depth + 1);
        });
    }

    template <class Item>
    void container(char open, char close, std::size_t count, std::size_t depth, Item item) {
        out_ += open;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out_ += ',';
            line_break(depth + 1);
            item(i);
        }
        if (count > 0) line_break(depth);
        out_ += close;
    }

    void line_break(std::size_t depth) {
        if (indent_ < 0) return;
        out_ += '\n';
        out_.append(depth * static_cast<std::size_t>(indent_), ' ');
    }

    // Only the quotation mark, the backslash and the controls below U+0020 are escaped. Bytes
    // that are not UTF-8 become U+FFFD, so that the file stays readable.
    void string(std::string_view raw) {
        std::string mended;
        if (!text::is_valid_utf8(raw)) raw = mended = text::decode_lossy(raw);
        out_ += '"';
        for (char c : raw) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out_ += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
    }
};

std::string dump(const Value& value, int indent) {
    Writer writer(indent);
    writer.value(value, 0);
    return std::move(writer).take();
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

std::optional<bool> Value::boolean() const {
    if (const bool* b = std::get_if<bool>(&data)) return *b;
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    const auto* members = std::get_if<Object>(&data);
    if (!members) return nullptr;
    auto last = std::ranges::find(members->rbegin(), members->rend(), key,
                                  [](const Member& m) -> std::string_view { return m.first; });
    return last == members->rend() ? nullptr : &last->second;
}

Result<Value> parse(std::string_view text) {
    // nlohmann skips a byte-order mark; JSON text has none.
    if (text.starts_with(byte_order_mark)) return std::unexpected(Invalid{"byte-order mark"});
    // nlohmann also takes a NUL byte for the end of the input and would ignore what follows;
    // valid JSON holds none anywhere.
    if (text.contains('\0')) return std::unexpected(Invalid{"NUL byte"});
    Builder builder;
    try {
        if (Nlohmann::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true,
                                false))
            return std::move(builder.root);
    } catch (const std::exception& e) {
        return std::unexpected(Invalid{e.what()});
    }
    return std::unexpected(builder.failure.value_or(Invalid{"not JSON"}));
}

std::string pretty(const Value& value) { return dump(value, 2); }

std::string compact(const Value& value) { return dump(value, -1); }

Record::Record(const Value& value) : members_(std::get_if<Object>(&value.data)) {
    if (!members_) {
        error_ = Invalid{"expected an object"};
        return;
    }
    std::vector<std::string_view> keys;
    keys.reserve(members_->size());
    for (const auto& member : *members_) keys.push_back(member.first);
    std::ranges::sort(keys);
    if (auto twice = std::ranges::adjacent_find(keys); twice != keys.end())
        error_ = Invalid{std::string(*twice) + ": given twice"};
}

const Value* Record::member(std::string_view key) const {
    auto it = std::ranges::find(*members_, key,
                                [](const Member& m) -> std::string_view { return m.first; });
    return it == members_->end() ? nullptr : &it->second;
}

void Record::fail(std::string_view key, const Invalid& why) {
    error_ = Invalid{std::string(key) + ": " + why.what};
}

Result<bool> Read<bool>::from(const Value& value) {
    if (auto b = value.boolean()) return *b;
    return std::unexpected(Invalid{"expected true or false"});
}

Result<std::string> Read<std::string>::from(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value.data)) return *s;
    return std::unexpected(Invalid{"expected a string"});
}

Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max) {
    std::optional<std::uint64_t> n;
    if (const auto* u = std::get_if<std::uint64_t>(&value.data)) n = *u;
    if (const auto* i = std::get_if<std::int64_t>(&value.data); i && *i >= 0)
        n = static_cast<std::uint64_t>(*i);
    if (!n) return std::unexpected(Invalid{"expected a whole number of at least 0"});
    if (*n > max) return std::unexpected(Invalid{"number out of range"});
    return *n;
}

Result<Mode> Read<Mode>::from(const Value& value) {
    std::optional<std::string_view> name;
    if (const auto* s = std::get_if<std::string>(&value.data)) name = *s;
    if (const auto* members = std::get_if<Object>(&value.data);
        members && members->size() == 1 && members->front().second.is_null())
        name = members->front().first;
    if (!name) return std::unexpected(Invalid{"expected a mode name"});
    if (auto mode = mode_from_text(*name)) return *mode;
    return std::unexpected(Invalid{"unknown mode " + std::string(*name)});
}

}  // namespace json
