// Shared by the kit's application tests: a Qt application per test and waiting on the event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include "application.hpp"

namespace kit_test {

// One kit::App that owns the Qt application of this test.
struct TestApp {
    int argc = 1;
    char name[16] = "kit_tests";
    char* argv[2] = {name, nullptr};
    kit::App app{argc, argv};
};

// Runs the event loop until `done` holds. The limit only keeps a broken test from hanging; it is
// far beyond what any passing run needs.
inline bool process_until(const std::function<bool()>& done, int limit_ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace kit_test
