// The application-wide key filter behind key bindings that work wherever the focus is.
#pragma once

#include <functional>
#include <memory>

#include "keystroke.hpp"

class QObject;

namespace kit {

// Offers every key press of the Qt application to `handle` before any widget sees it; a press
// that `handle` takes (returns true for) goes no further. `repeat` marks auto-repeated presses.
// Dropping the returned object removes the filter.
std::unique_ptr<QObject> install_key_filter(
    std::function<bool(const Keystroke& stroke, bool repeat)> handle);

}  // namespace kit
