// The window's content. The pages that draw the root view's state come with the window; until
// then the window is drawn empty.
#include "app.hpp"

#include "element.hpp"

kit::Element Pocketglass::render(kit::Window&, kit::App&) { return kit::div(); }
