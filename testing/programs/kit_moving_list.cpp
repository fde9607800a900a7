// A window of the kit whose page moves, for the tests of the whole-application tests' clicks:
// `kit_moving_list [grows]`. Under a strip "rest" (100 px), the scrolling column "content" holds
// the list "list": rows "row/0" to "row/29", 40 px high, and after the fourth a text input
// "type here". A click on a row adds its id to the texts of "clicked", in the strip. With
// "grows", the list grows by a row's height at its top while the pointer is over it: the page
// moves under a pointer that has just arrived, as it does when a frame comes in between.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application.hpp"
#include "components.hpp"
#include "text_input.hpp"
#include "view.hpp"
#include "window.hpp"

namespace {

constexpr float row_px = 40;
constexpr std::size_t rows = 30;
constexpr std::size_t input_after = 3;

class MovingList : public kit::View {
public:
    explicit MovingList(bool grows) : grows_(grows) {}

    kit::Element render(kit::Window&, kit::App&) override {
        auto list = kit::div().id("list").flex_col().flex_shrink_0();
        if (grows_) list.hover(kit::style().pt(kit::px(row_px)));
        for (std::size_t i = 0; i < rows; ++i) {
            kit::ElementId id("row", i);
            list.child(kit::div()
                           .id(id)
                           .h(kit::px(row_px))
                           .flex_shrink_0()
                           .on_click([this, name = id.to_string()](kit::App&) {
                               clicked_.push_back(name);
                               notify();
                           })
                           .child(kit::text("Row " + std::to_string(i))));
            if (i == input_after) list.child(kit::text_input(input_).flex_shrink_0());
        }
        auto clicked = kit::div().id("clicked").flex_row().gap(kit::px(8));
        for (const auto& name : clicked_) clicked.child(kit::text(name));
        return kit::div()
            .size_full()
            .flex_col()
            .child(kit::div().id("rest").h(kit::px(100)).flex_shrink_0().child(std::move(clicked)))
            .child(kit::div()
                       .id("content")
                       .flex_1()
                       .min_h(kit::px(0))
                       .overflow_y_scroll()
                       .child(std::move(list)));
    }

private:
    bool grows_;
    std::shared_ptr<kit::TextInput> input_ = kit::TextInput::create("type here");
    std::vector<std::string> clicked_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool grows = argc > 1 && std::string_view(argv[1]) == "grows";
    kit::App app(argc, argv);
    return app.run([grows](kit::App& app) {
        auto opened =
            kit::Window::open(app, {.width = 600, .height = 400, .title = "kit_moving_list"},
                              std::make_shared<kit::Root>(std::make_shared<MovingList>(grows)));
        if (!opened) {
            std::fprintf(stderr, "kit_moving_list: %s\n", opened.error().c_str());
            app.quit();
        }
    });
}
