// Pieces every page of the main window shares: the page header and the label of a setting row.
#pragma once

#include <string>
#include <string_view>

#include "element.hpp"

namespace app {

// The title (1.5 rem, bold) above the subtitle in secondary text.
kit::Element page_header(std::string_view title, std::string_view subtitle);
// The label of a setting row, as the row shows it.
std::string h_flex_label(std::string_view label);

}  // namespace app
