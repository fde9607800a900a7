// Preferences in "prefs.json" and the remote-configuration loop that keeps `Live` fresh.
#include "prefs.hpp"

#include <cstdlib>

#include "application.hpp"
#include "json.hpp"
#include "paths.hpp"
#include "store_file.hpp"

namespace prefs {

namespace {

constexpr const char* file_name = "prefs.json";

// A member that is a JSON boolean gives its value; anything else the default.
bool member_or(const json::Value& document, std::string_view key, bool fallback) {
    const json::Value* member = document.find(key);
    auto value = member ? member->boolean() : std::nullopt;
    return value.value_or(fallback);
}

std::string config_source() {
    const char* url = std::getenv("POCKETGLASS_CONFIG_URL");
    return url && *url ? url : remote_config::config_url();
}

// Null when the file is missing or is not JSON.
store_file::Loaded<json::Value> read_document(const std::filesystem::path& file) {
    return store_file::load<json::Value>(file, json::parse);
}

}  // namespace

Prefs read(const std::filesystem::path& file) {
    const json::Value document = read_document(file).value;
    Prefs prefs;
    prefs.menu_bar = member_or(document, "menu_bar", prefs.menu_bar);
    prefs.auto_connect = member_or(document, "auto_connect", prefs.auto_connect);
    return prefs;
}

std::string compact(const Prefs& prefs) {
    return json::compact(
        json::Object{{"menu_bar", prefs.menu_bar}, {"auto_connect", prefs.auto_connect}});
}

void init(kit::App& app) {
    auto dir = paths::data_dir();
    app.set_global(dir ? read(*dir / file_name) : Prefs{});
    app.set_global(Live{remote_config::load_cached()});
    // The network can wait until the window shows its first frame.
    app.after_first_frame(start_live_config);
}

std::expected<void, std::error_code> update_prefs(kit::App& app,
                                                  const std::function<void(Prefs&)>& change) {
    Prefs prefs = current(app);
    change(prefs);
    auto saved = prefs.save();
    app.set_global(prefs);
    app.refresh_windows();
    return saved;
}

void start_live_config(kit::App& app) {
    using Fetched = std::expected<RemoteConfig, std::string>;
    app.background<Fetched>([url = config_source()] { return remote_config::fetch(url); },
                            [](std::expected<Fetched, std::string> result, kit::App& app) {
                                // A failed fetch keeps what is live; the next try comes all the
                                // same.
                                if (result && *result && install_fetched(app, std::move(**result)))
                                    app.refresh_windows();
                                app.clock().schedule(live_config_pause,
                                                     [&app] { start_live_config(app); });
                            });
}

Prefs current(kit::App& app) {
    auto* prefs = app.try_global<Prefs>();
    return prefs ? *prefs : Prefs{};
}

std::optional<Banner> banner(kit::App& app) {
    auto* live = app.try_global<Live>();
    if (!live || !live->config) return std::nullopt;
    return live->config->banner;
}

bool install_fetched(kit::App& app, RemoteConfig fetched) {
    auto* live = app.try_global<Live>();
    if (live && live->config && live->config->version == fetched.version &&
        live->config->banner == fetched.banner)
        return false;
    app.set_global(Live{std::move(fetched)});
    return true;
}

}  // namespace prefs

std::expected<void, std::error_code> Prefs::save() const {
    auto dir = paths::data_dir();
    if (!dir) return {};
    // Through a temporary file: writing in place on a full disk would destroy the saved choices.
    // The preferences come before any window and its session log, so a damaged file kept aside
    // is reported on standard error.
    const auto file = *dir / prefs::file_name;
    return store_file::save(file, prefs::compact(*this), prefs::read_document(file).standing, {});
}
