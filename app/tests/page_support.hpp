// Helpers of the page tests: whether a drawing shows a text, and pictures of the whole window
// showing a page, for people to look at.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "testing.hpp"
#include "view.hpp"

namespace page_support {

// Whether some text element under `e` is exactly `text`.
inline bool shows(const kit::Element& e, const std::string& text) {
    auto texts = kit::testing::texts(e);
    return std::ranges::find(texts, text) != texts.end();
}

// Writes "{name}-1120x780.png" and "{name}-860x560.png" (the usual and the smallest window),
// and with a `whole_height` "{name}-whole.png", tall enough for the whole page. False when one
// could not be written.
inline bool shoot(const std::shared_ptr<Pocketglass>& view, kit::App& app, Page page,
                  const std::string& name, std::optional<float> whole_height = std::nullopt) {
    struct Picture {
        std::string suffix;
        float width, height;
    };
    std::vector<Picture> pictures = {{"1120x780", 1120, 780}, {"860x560", 860, 560}};
    if (whole_height) pictures.push_back({"whole", 1120, *whole_height});
    view->page = page;
    for (const auto& p : pictures) {
        auto file = kit::testing::output_dir() / (name + "-" + p.suffix + ".png");
        if (!kit::testing::render_png(std::make_shared<kit::Root>(view), app, p.width, p.height,
                                      file))
            return false;
    }
    return true;
}

}  // namespace page_support
