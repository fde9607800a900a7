// Reading and writing "remembered-phones.json" and the in-memory changes of the two lists.
#include "remembered.hpp"

#include <algorithm>

#include "json.hpp"
#include "store_file.hpp"
#include "wireless.hpp"

template <>
struct json::Read<WifiPhone> {
    static json::Result<WifiPhone> from(const json::Value& value) {
        json::Record record(value);
        WifiPhone phone{.address = record.required<std::string>("address"),
                        .name = record.optional<std::optional<std::string>>("name")};
        // The name came from the phone; the file may since have been changed.
        if (phone.name) phone.name = bounded_text(*phone.name);
        return record.finish(std::move(phone));
    }
};

template <>
struct json::Read<Remembered> {
    static json::Result<Remembered> from(const json::Value& value) {
        json::Record record(value);
        // A file may list more phones than the program keeps: the newest are kept, the others
        // go at the next save.
        using Kept = json::FirstItems<WifiPhone, Remembered::max_wifi>;
        Remembered remembered{
            .wifi = record.optional<Kept>("wifi").items,
            .auto_start = record.optional<decltype(Remembered::auto_start)>("auto_start")};
        // Entries no phone could have made (the file may since have been changed) go too: an
        // address the Wi-Fi page would refuse to connect, a serial longer than any phone's.
        std::erase_if(remembered.wifi, [](const WifiPhone& phone) {
            return phone.address.size() > wireless::max_address_bytes;
        });
        std::erase_if(remembered.auto_start,
                      [](const auto& entry) { return entry.first.size() > serial_max_bytes; });
        return record.finish(std::move(remembered));
    }
};

namespace {

json::Value to_json(const Remembered& remembered) {
    json::Array wifi;
    for (const WifiPhone& phone : remembered.wifi) {
        json::Object entry{{"address", phone.address}};
        if (phone.name) entry.emplace_back("name", *phone.name);
        wifi.emplace_back(std::move(entry));
    }
    json::Object auto_start;
    for (const auto& [serial, mode] : remembered.auto_start)
        auto_start.emplace_back(serial, mode_text(mode));
    return json::Object{{"wifi", std::move(wifi)}, {"auto_start", std::move(auto_start)}};
}

}  // namespace

std::string WifiPhone::display_name() const { return name.value_or(address); }

// Both edits copy the address first: the caller may pass a view into one of the entries.
void Remembered::remember_wifi(std::string_view address, std::optional<std::string> name) {
    WifiPhone phone{std::string(address), std::move(name)};
    auto old = std::ranges::find(wifi, phone.address, &WifiPhone::address);
    if (old != wifi.end()) {
        if (!phone.name) phone.name = std::move(old->name);
        wifi.erase(old);
    }
    wifi.insert(wifi.begin(), std::move(phone));
    if (wifi.size() > max_wifi) wifi.resize(max_wifi);
}

void Remembered::forget_wifi(std::string_view address) {
    std::string gone(address);
    std::erase_if(wifi, [&](const WifiPhone& phone) { return phone.address == gone; });
    if (auto entry = auto_start.find(gone); entry != auto_start.end()) auto_start.erase(entry);
}

std::optional<Mode> Remembered::auto_start_for(std::string_view serial) const {
    auto entry = auto_start.find(serial);
    if (entry == auto_start.end()) return std::nullopt;
    return entry->second;
}

void Remembered::set_auto_start(std::string_view serial, std::optional<Mode> mode) {
    if (mode) {
        auto_start.insert_or_assign(std::string(serial), *mode);
    } else if (auto entry = auto_start.find(serial); entry != auto_start.end()) {
        auto_start.erase(entry);
    }
}

std::optional<RememberedStore> RememberedStore::standard() {
    auto path = store_file::data_file("remembered-phones.json");
    if (!path) return std::nullopt;
    return RememberedStore{*path};
}

store_file::Loaded<Remembered> RememberedStore::read() const {
    return store_file::load<Remembered>(path, json::read_document<Remembered>);
}

Remembered RememberedStore::load() const { return read().value; }

// The file is read again: the save must know whether what it replaces was understood.
std::expected<void, std::error_code> RememberedStore::save(const Remembered& remembered) const {
    return store_file::save(path, json::pretty(to_json(remembered)), read().standing, report);
}
