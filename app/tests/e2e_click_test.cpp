// The whole-application tests' clicks land on the element they mean however the page moves
// between the test's look at it and the click: a window of the kit whose list grows under the
// pointer, or that has a wheel turn still to take (testing/programs/kit_moving_list).
#include <signal.h>

#include <future>
#include <sstream>

#include "e2e_support.hpp"

using namespace e2e;

namespace {

using namespace std::chrono_literals;

enum class Move {
    Grows,  // the list grows by a row's height as the pointer comes over it
    Wheel,  // the program is busy while a wheel turn and the test's pointer wait for it
};

struct Case {
    const char* name;
    Move move;
    bool types;  // into the input after row/3, instead of clicking row/5
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class Clicks : public WholeApp, public ::testing::WithParamInterface<Case> {
protected:
    std::string xdotool(std::vector<std::string> args) const {
        auto done = process::output_text(
            {.program = "xdotool", .args = std::move(args), .env = {{"DISPLAY", x->display()}}},
            std::chrono::seconds(20));
        EXPECT_TRUE(done) << "xdotool: " << done.error();
        return done.value_or("");
    }
    // Where the X server has the pointer: "X=…" and "Y=…" lines.
    std::string pointer_location() const {
        std::istringstream lines(xdotool({"getmouselocation", "--shell"}));
        std::string x, y;
        std::getline(lines, x);
        std::getline(lines, y);
        return x + " " + y;
    }
};

}  // namespace

TEST_P(Clicks, LandOnTheElementMeantWhileThePageMoves) {
    const Case c = GetParam();
    std::vector<std::string> list{fs::path(POCKETGLASS_TESTING_BIN_DIR) / "kit_moving_list"};
    if (c.move == Move::Grows) list.push_back("grows");
    program.emplace(*x, Tools{tools, std::nullopt}, scratch.path(), std::vector<std::string>{},
                    list);
    ASSERT_TRUE(program->wait_for(
        "the list", [](const json& p) { return settled(p) && has_element(p, "row/5"); }));
    // The pointer rests in the strip, or over the list for the wheel to turn it.
    ASSERT_TRUE(program->point(50, c.move == Move::Grows ? 50 : 110));
    xdotool({"windowactivate", "--sync", program->window()});
    auto act = [&] {
        return c.types ? program->type_into("type here", "typed") : program->click("row/5");
    };

    ::testing::AssertionResult done = ::testing::AssertionSuccess();
    if (c.move == Move::Grows) {
        done = act();
    } else {
        // Stopped, the program takes the turn only after the pointer came for the click: the
        // test's look at the page was at the page before the turn.
        const std::string rest = pointer_location();
        ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
        xdotool({"click", "5"});
        auto acting = std::async(std::launch::async, act);
        const bool came = wait_until([&] { return pointer_location() != rest; },
                                     {.limit = 60s, .interval = 20ms});
        ::kill(program->pid(), SIGCONT);
        done = acting.get();
        ASSERT_TRUE(came) << "the pointer never came for the click";
    }
    ASSERT_TRUE(done);

    if (c.types) {
        ASSERT_TRUE(program->wait_for("the input focused",
                                      [](const json& p) { return focused(p, "type here"); }));
        EXPECT_EQ(program->probe().value("releases", 0L), 0) << "a click besides the input";
    } else {
        ASSERT_TRUE(program->wait_for(
            "a row clicked", [](const json& p) { return !texts_of(p, "clicked").empty(); }));
        EXPECT_EQ(texts_of(program->probe(), "clicked"), std::vector<std::string>{"row/5"});
    }
}

INSTANTIATE_TEST_SUITE_P(WholeApp, Clicks,
                         ::testing::Values(Case{"ListGrowsUnderARow", Move::Grows, false},
                                           Case{"ListGrowsUnderTheInput", Move::Grows, true},
                                           Case{"WheelTurnOnItsWayToARow", Move::Wheel, false},
                                           Case{"WheelTurnOnItsWayToTheInput", Move::Wheel, true}),
                         [](const auto& info) { return std::string(info.param.name); });
