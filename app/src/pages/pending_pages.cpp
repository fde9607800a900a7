// Stand-ins for the Wi-Fi, Doctor and Settings pages while they are not drawn yet: each page's
// own file in pages/ takes over its function from here.
#include "app.hpp"
#include "pages.hpp"

kit::Element Pocketglass::wireless_page(kit::Window&, kit::App&) {
    return app::page_header("Wi-Fi", "");
}

kit::Element Pocketglass::doctor_page(kit::Window&, kit::App&) {
    return app::page_header("Doctor", "");
}

kit::Element Pocketglass::settings_page(kit::Window&, kit::App&) {
    return app::page_header("Settings", "");
}
