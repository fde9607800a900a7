// Recording folder and file name.
#include "recording.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "text.hpp"

namespace recording {

namespace {

std::string formatted(const std::tm& local, const char* format) {
    std::array<char, 64> out{};
    // `strftime` returns 0 when the text and its terminator do not fit in 64 bytes, which gives an
    // empty string here.
    auto size = std::strftime(out.data(), out.size(), format, &local);
    return {out.data(), size};
}

bool kept(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'-';
}

}  // namespace

std::string safe_serial(std::string_view serial) {
    std::string out;
    // One character per code point, not per byte, so "R5 é" becomes "R5__".
    for (char32_t c : text::code_points(text::decode_lossy(serial)))
        out += kept(c) ? static_cast<char>(c) : '_';
    return out;
}

std::string file_name(const std::tm& local, std::string_view serial, RecordFormat format) {
    const std::string time = formatted(local, "%H-%M-%S");
    const auto extension = record_format_text(format);
    std::string phone = safe_serial(serial);  // ASCII: one byte per character
    // The length of the name without the serial: with the time "14-03-09" and a three-letter
    // extension it is 25, so the serial is cut to `longest_name` minus 25 characters.
    const std::size_t rest = fmt::formatted_size("Pocketglass-{}-.{}", time, extension);
    if (rest + phone.size() > longest_name) phone.resize(longest_name - rest);
    return fmt::format("Pocketglass-{}-{}.{}", time, phone, extension);
}

std::expected<std::filesystem::path, std::string> prepare(const std::filesystem::path& root,
                                                          std::string_view serial,
                                                          RecordFormat format, std::time_t now) {
    std::tm local{};
    // The same broken-down time names both the day folder and the file, so the two always agree.
    localtime_r(&now, &local);
    auto folder = root / "Recordings" / formatted(local, "%Y-%m-%d");
    std::error_code error;
    // An existing folder is not an error; any other failure returns the system's message, and no
    // file name is built.
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error.message());
    return folder / file_name(local, serial, format);
}

}  // namespace recording
