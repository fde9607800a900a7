// The application object: application-wide values.
#include "application.hpp"

namespace kit {

App::App() = default;
App::~App() = default;

}  // namespace kit
