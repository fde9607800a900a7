// The remembered Wi-Fi phones and the per-phone auto-start modes, kept in
// "remembered-phones.json" in the data folder.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model.hpp"
#include "store_file.hpp"

struct WifiPhone {
    std::string address;  // host:port as it was connected
    std::optional<std::string> name;

    // The name when known, else the address.
    std::string display_name() const;
    bool operator==(const WifiPhone&) const = default;
};

struct Remembered {
    static constexpr std::size_t max_wifi = 12;

    std::vector<WifiPhone> wifi;  // newest first
    // By phone serial; a Wi-Fi phone's serial is its address.
    std::map<std::string, Mode, std::less<>> auto_start;

    // Moves `address` to the front (adding it when new) and keeps at most `max_wifi` phones.
    // Without a name the phone keeps the one it had.
    void remember_wifi(std::string_view address, std::optional<std::string> name);
    // Drops every entry of `address` and the auto-start of the serial equal to it.
    void forget_wifi(std::string_view address);
    std::optional<Mode> auto_start_for(std::string_view serial) const;
    // Nothing removes the serial's entry.
    void set_auto_start(std::string_view serial, std::optional<Mode> mode);

    bool operator==(const Remembered&) const = default;
};

// The file; every load and save goes to the disk.
struct RememberedStore {
    std::filesystem::path path;
    // Told when a save keeps a damaged file aside.
    store_file::Report report;

    // In the data folder; nothing without one.
    static std::optional<RememberedStore> standard();
    // Empty when the file is missing, unreadable or invalid. Of a longer Wi-Fi list only the
    // first `Remembered::max_wifi` phones are kept, and of those only the ones whose address
    // could have been typed (at most `wireless::max_address_bytes`); names are cut like a
    // phone's texts, and auto-starts of serials longer than `serial_max_bytes` are dropped.
    Remembered load() const;
    // Written whole through a temporary file; the error is the first failing step's. A file
    // that could not be understood is kept aside first; one that could not be read for its
    // permissions is not replaced.
    [[nodiscard]] std::expected<void, std::error_code> save(const Remembered& remembered) const;

private:
    store_file::Loaded<Remembered> read() const;
};
