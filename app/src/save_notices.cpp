// Failed saves told once per failure.
#include "save_notices.hpp"

// A successful save clears the file's record, so its next failure is told again; a failure with
// the same error code as the one last told returns nothing.
std::optional<std::string> SaveNotices::news(SavedFile file, const Saved& saved) {
    if (saved) {
        told_.erase(file);
        return std::nullopt;
    }
    auto told = told_.find(file);
    if (told != told_.end() && told->second == saved.error()) return std::nullopt;
    told_.insert_or_assign(file, saved.error());
    return strings::save_failed(file, saved.error());
}
