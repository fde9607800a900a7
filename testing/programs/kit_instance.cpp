// A program on kit::App for the single-instance tests: `kit_instance NAME REOPENS` claims the
// channel NAME. The first process prints "first", then "reopened" for each later launch, and
// quits after REOPENS of them; a later launch prints "handed-over" and exits.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "application.hpp"

namespace {

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kit_instance NAME REOPENS\n");
        return 2;
    }
    std::string name = argv[1];
    int wanted = std::atoi(argv[2]);
    kit::App app(argc, argv);
    auto claim = app.hand_over_to_running_instance(name);
    if (claim.problem) std::fprintf(stderr, "kit_instance: %s\n", claim.problem->c_str());
    if (claim.later) {
        if (claim.problem) return 1;
        say("handed-over");
        return 0;
    }
    int reopens = 0;
    app.on_reopen([&](kit::App& app) {
        say("reopened");
        if (++reopens >= wanted) app.quit();
    });
    return app.run([](kit::App&) { say("first"); });
}
