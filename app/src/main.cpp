// The program: one process per user. A second launch hands over to the running one, which brings
// its main window back, and exits.
#include <fmt/format.h>

#include <cstdio>

#include "application.hpp"
#include "shell.hpp"

int main(int argc, char** argv) {
    kit::App app(argc, argv);
    auto claim = app.hand_over_to_running_instance("pocketglass");
    if (claim.problem) fmt::print(stderr, "pocketglass: {}\n", *claim.problem);
    if (claim.later) return claim.problem ? 1 : 0;
    // Logging out, Ctrl+C, a closed terminal or a lost display end the program as Quit does.
    app.quit_on_termination();
    app.on_reopen(shell::ensure_main_window);
    return app.run(shell::start_up);
}
