// Which failed saves the user has been told of: a file that keeps failing for the same reason is
// told once, not at every save, until one of its saves works again.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "strings.hpp"

class SaveNotices {
public:
    using Saved = std::expected<void, std::error_code>;

    // The sentence to tell for this save of `file`: its failure, unless the same failure was told
    // since the file last saved. A save that works is never told.
    std::optional<std::string> news(SavedFile file, const Saved& saved);

private:
    std::map<SavedFile, std::error_code> told_;
};
