// The program: one process per user. A second launch hands over to the running one, which brings
// its main window back, and exits.
#include "application.hpp"
#include "shell.hpp"

int main(int argc, char** argv) {
    kit::App app(argc, argv);
    if (app.hand_over_to_running_instance("pocketglass")) return 0;
    app.on_reopen(shell::ensure_main_window);
    return app.run(shell::start_up);
}
