// open_url on QDesktopServices, which starts the desktop's URL handler with an argument vector.
#include "browser.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace kit {

std::expected<void, std::string> open_url(std::string_view url) {
    auto parsed =
        QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    auto scheme = parsed.scheme();
    if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
        return std::unexpected("not a web address: " + std::string(url));
    }
    if (!QDesktopServices::openUrl(parsed)) return std::unexpected("no browser could be started");
    return {};
}

}  // namespace kit
