// Every icon a page names is one the install carries and the icon set holds: every page is drawn
// without phones and with phones in their states, and each icon in the frame is looked up.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "icons.hpp"
#include "page_fixture.hpp"

namespace {

std::set<std::string> installed_icons() {
    std::set<std::string> names;
    std::istringstream list(POCKETGLASS_INSTALLED_ICONS);
    for (std::string name; std::getline(list, name, ',');) names.insert(name);
    return names;
}

void collect_icons(const kit::Element& e, std::set<std::string>& out) {
    if (const auto* icon = std::get_if<kit::IconContent>(&e.element_content()))
        out.insert(icon->icon.name);
    for (const auto& child : e.child_elements()) collect_icons(child, out);
}

constexpr Page every_page[] = {Page::Mirror, Page::Creator, Page::Camera, Page::Desktop,
                               Page::Game,   Page::Wifi,    Page::Doctor, Page::Settings};

class PageIcons : public PageTest {
protected:
    // The icons of every page's frame in the state the view is in now.
    std::set<std::string> icons_of_every_page() {
        std::set<std::string> names;
        for (Page p : every_page) {
            view->page = p;
            collect_icons(frame(), names);
        }
        return names;
    }
};

TEST_F(PageIcons, EveryIconNamedIsInstalledAndExists) {
    std::set<std::string> named = icons_of_every_page();  // no phones at all

    // A phone listed, inspected and live; another over Wi-Fi and not ready; remembered phones
    // listed and not; a Doctor report with a tool missing; a QR code that failed.
    select_phone("R5CT1234ABC");
    start_session("R5CT1234ABC", Mode::Mirror);
    add_phone("10.0.0.2:5555", "offline", std::nullopt, true);
    view->remembered.wifi = {{"10.0.0.2:5555"}, {"10.0.0.3:5555"}};
    view->doctor = DoctorReport{{"/x/adb", "1", ToolSource::BuiltIn}, {}, view->devices};
    view->qr.emplace(QrModules{}, std::make_shared<std::atomic<bool>>(false), tasks::spawn([] {
                         return tasks::Outcome<WifiOutcome>(std::unexpected("Pairing cancelled."));
                     }));
    view->qr->task.reset();
    view->qr->error = "Pairing cancelled.";
    named.merge(icons_of_every_page());
    view->doctor->devices = std::string("adb server is out of date");
    named.merge(icons_of_every_page());

    const std::set<std::string> installed = installed_icons();
    ASSERT_FALSE(installed.empty());
    for (const auto& name : named) {
        auto file = kit::icons::icon_file(name);
        EXPECT_TRUE(installed.contains(file.stem().string())) << "not installed: " << name;
        EXPECT_TRUE(std::filesystem::exists(file)) << "not in the icon set: " << name;
    }
    // Each kind of page drew icons, so the walk saw the pages.
    EXPECT_TRUE(named.contains("plug"));
    EXPECT_TRUE(named.contains("stethoscope"));
}

}  // namespace
