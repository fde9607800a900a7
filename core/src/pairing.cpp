// Pairing over wireless debugging: discovery parsing, the QR and code flows, and the search
// that connects a freshly paired phone.
#include "pairing.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>

#include "adb.hpp"
#include "text.hpp"
#include "wireless.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// 56 characters in all; random_text picks one per byte, by index modulo 56, so this size decides
// which bytes get drawn again.
constexpr std::string_view alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view service_prefix = "_adb-tls-";
constexpr std::string_view pairing_service = "_adb-tls-pairing";
constexpr std::string_view connect_service = "_adb-tls-connect";

// Keeps everything before the last ':', so "h:5555" gives "h" and "[::1]:5555" gives "[::1]". With
// no colon, rfind gives npos and the whole text is kept.
std::string_view before_last_colon(std::string_view address) {
    return address.substr(0, address.rfind(':'));
}

// The service a line gives: name tokens, the service token, the address token. The name is cut
// as a phone's texts are; an address longer than any that can be connected is no service's.
std::optional<MdnsService> parse_service_line(std::string_view line) {
    // For example, "my phone _adb-tls-pairing._tcp h:41234" splits into four tokens. The service
    // token is found at 2, so the name is "my phone" and the address is "h:41234".
    auto tokens = text::split_whitespace(line);
    std::size_t at = 0;
    while (at < tokens.size() && !tokens[at].starts_with(service_prefix)) ++at;
    // A token shorter than a service name cannot hold a kind.
    if (at == tokens.size() || tokens[at].size() < pairing_service.size()) return std::nullopt;
    // The pairing and connect names are both 16 characters long, so one cut to that length can be
    // compared against either.
    std::string_view kind = tokens[at].substr(0, pairing_service.size());
    if (kind != pairing_service && kind != connect_service) return std::nullopt;
    // Rejects a line with no name tokens before the service token, or with no address token after
    // it.
    if (at == 0 || at + 1 == tokens.size()) return std::nullopt;

    std::string_view address = tokens[at + 1];
    if (address.size() > wireless::max_address_bytes) return std::nullopt;
    // The port is the text after the last colon and must parse as a 16-bit number, so "h:70000"
    // and "h:" are dropped.
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos || !text::parse_u16(address.substr(colon + 1)))
        return std::nullopt;

    std::string name(tokens[0]);
    // Joins the name tokens with single spaces, so a run of whitespace inside a name shrinks to
    // one space.
    for (std::size_t i = 1; i < at; ++i) (name += ' ') += tokens[i];
    return MdnsService{bounded_text(name), std::string(address), kind == connect_service};
}

// Fills the buffer from the kernel's cryptographic source, blocking until it is seeded.
void fill_random(std::span<unsigned char> bytes) {
    // getrandom may return fewer bytes than asked. The span is advanced past what came back, and
    // the call repeats until the span is empty.
    while (!bytes.empty()) {
        ssize_t got = getrandom(bytes.data(), bytes.size(), 0);
        if (got < 0) {
            // An interrupted call is retried, not treated as a failure.
            if (errno == EINTR) continue;
            // Only kernels without getrandom(2) get here; a guessable password is worse.
            std::abort();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
}

// A phone in the listing that is connected through the host or one of its connect services.
std::optional<std::string> listed_phone(std::string_view host,
                                        const std::vector<MdnsService>& services) {
    // A failed device listing counts as no phone found, so connect_paired just goes on to its next
    // round.
    auto phones = adb::list_devices();
    if (!phones) return std::nullopt;
    for (const DeviceInfo& phone : *phones) {
        // Phones that are not ready are skipped; they are looked for again on a later round.
        if (!phone.ready()) continue;
        // A serial "h:5555" matches host "h". Failing that, a serial that begins with the name of
        // one of the given connect services counts.
        if (before_last_colon(phone.serial) == host) return phone.serial;
        for (const MdnsService& service : services)
            if (phone.serial.starts_with(service.name)) return phone.serial;
    }
    return std::nullopt;
}

// Runs adb with a command of wireless debugging (`pair`, `mdns`); an adb older than
// platform-tools 30 answers that it does not know the command.
std::expected<std::string, AdbError> run_wireless_adb(std::vector<std::string> args) {
    // Built before args is moved into run_adb. args must not be empty, because front() reads its
    // first element.
    const std::string unknown = "unknown command " + args.front();
    auto output = adb::run_adb(std::move(args));
    // Only a Failed error whose text names this command becomes NoPairing; every other result,
    // success or error, passes through unchanged.
    if (auto failed = output ? nullptr : output.error().get_if<AdbError::Failed>();
        failed && failed->text.find(unknown) != std::string::npos)
        return std::unexpected(AdbError::NoPairing{});
    return output;
}

}  // namespace

// Uses the same cut as before_last_colon, so a connect service's host compares equal to the host
// that connect_paired is given.
std::string_view MdnsService::host() const { return before_last_colon(address); }

QrSession QrSession::create() {
    // The name is 20 characters long: the 12-character prefix plus 8 random ones. pair_with_qr
    // matches the phone's pairing service on exactly this name.
    std::string name = "pocketglass-" + pairing::random_text(8);
    return QrSession{std::move(name), pairing::random_text(10)};
}

std::string QrSession::payload() const { return "WIFI:T:ADB;S:" + name + ";P:" + password + ";;"; }

namespace pairing {

std::expected<std::vector<MdnsService>, AdbError> mdns_services() {
    // The call fails as a whole only when adb does; lines that cannot be read are dropped, not
    // reported.
    auto output = run_wireless_adb({"mdns", "services"});
    if (!output) return std::unexpected(output.error());
    return parse_mdns_services(*output);
}

std::vector<MdnsService> parse_mdns_services(std::string_view output) {
    std::vector<MdnsService> services;
    // Lines that are not a valid service are skipped without error, and empty output gives an
    // empty list.
    for (std::string_view line : text::lines(output))
        if (auto service = parse_service_line(line)) services.push_back(std::move(*service));
    return services;
}

std::expected<std::string, PairError> pair_with_qr(const QrSession& session,
                                                   const std::atomic<bool>& cancel,
                                                   std::chrono::milliseconds timeout,
                                                   const Pace& pace) {
    const auto deadline = Clock::now() + timeout;
    // Cancellation is checked before the first discovery and after each sleep, so a cancel waits
    // at most one poll interval and one discovery.
    if (cancel.load(std::memory_order_relaxed)) return std::unexpected(PairError::Cancelled{});
    for (;;) {
        // An adb failure during discovery ends the wait at once instead of polling on.
        auto services = mdns_services();
        if (!services) return std::unexpected(PairError::Adb{services.error()});
        for (const MdnsService& service : *services) {
            // Connect services and other sessions' offers are ignored; only the pairing service
            // named for this session is used.
            if (service.connect || service.name != session.name) continue;
            if (auto paired = pair(service.address, session.password); !paired)
                return std::unexpected(paired.error());
            // Connecting gets its own budget, pace.connect_limit, which is separate from the QR
            // timeout.
            return connect_paired(service.host(), pace.connect_limit, pace);
        }
        // The deadline is checked after a round, so even a zero timeout gets one discovery.
        if (Clock::now() >= deadline) return std::unexpected(PairError::QrExpired{});
        std::this_thread::sleep_for(pace.qr_poll);
        if (cancel.load(std::memory_order_relaxed)) return std::unexpected(PairError::Cancelled{});
    }
}

std::expected<std::string, PairError> pair_with_code(std::string_view address,
                                                     std::string_view code, const Pace& pace) {
    // The address is checked first, so a bad address is reported even when the code is also bad.
    auto normalized = normalize_pair_address(address);
    if (!normalized) return std::unexpected(PairError::InvalidAddress{});
    auto digits = normalize_code(code);
    if (!digits) return std::unexpected(PairError::InvalidCode{});
    if (auto paired = pair(*normalized, *digits); !paired) return std::unexpected(paired.error());
    // Only the host of the pairing address is passed on, since connect services are matched by
    // host alone.
    return connect_paired(before_last_colon(*normalized), pace.connect_limit, pace);
}

std::expected<void, PairError> pair(std::string_view address, std::string_view code) {
    auto output = run_wireless_adb({"pair", std::string(address), std::string(code)});
    if (!output) {
        // A Failed adb run becomes Refused, carrying adb's trimmed text; any other adb error is
        // wrapped as PairError::Adb.
        if (auto failed = output.error().get_if<AdbError::Failed>())
            return std::unexpected(PairError::Refused{std::string(text::trim(failed->text))});
        return std::unexpected(PairError::Adb{output.error()});
    }
    // adb can end without error and still not have paired, so the output itself must report
    // success.
    if (!pair_succeeded(*output))
        return std::unexpected(PairError::Refused{std::string(text::trim(*output))});
    return {};
}

bool pair_succeeded(std::string_view output) {
    std::string lower = text::to_lower(output);
    // Case is ignored, and any "failed" overrides the success phrase: "Successfully paired ...
    // failed" counts as not paired.
    return lower.contains("successfully paired") && !lower.contains("failed");
}

std::expected<std::string, PairError> connect_paired(std::string_view host,
                                                     std::chrono::milliseconds timeout,
                                                     const Pace& pace) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Rebuilt each round, so only the connect services advertised right now are tried.
        std::vector<MdnsService> services;
        // A failed discovery is not fatal here: the round goes on with no services and still
        // checks the device list.
        if (auto found = mdns_services()) {
            for (MdnsService& service : *found)
                if (service.connect && service.host() == host)
                    services.push_back(std::move(service));
        }
        // A phone already in the device list ends the search before any connection is attempted.
        if (auto serial = listed_phone(host, services)) return *serial;
        for (const MdnsService& service : services)
            if (auto address = wireless::connect(service.address)) return *address;
        // Checked after a full round, so a zero timeout still tries once.
        if (Clock::now() >= deadline)
            return std::unexpected(PairError::NotReachable{std::string(host)});
        std::this_thread::sleep_for(pace.connect_poll);
    }
}

std::optional<std::string> normalize_code(std::string_view input) {
    std::string digits;
    // The input is decoded leniently and then walked by code point, so any character that
    // text::is_space accepts can separate digits.
    for (char32_t c : text::code_points(text::decode_lossy(input))) {
        if (text::is_space(c)) continue;
        // Only ASCII 0 to 9 count. "123 456" gives "123456", while "123-456" fails at the dash.
        if (c < U'0' || c > U'9') return std::nullopt;
        digits += static_cast<char>(c);
    }
    // Exactly six digits are needed, so "12345" and "1234567" are both rejected.
    if (digits.size() != 6) return std::nullopt;
    return digits;
}

std::optional<std::string> normalize_pair_address(std::string_view input) {
    std::string_view trimmed = text::trim(input);
    // Without a colon there is no port, so the input is rejected before
    // wireless::normalize_address sees it.
    if (!trimmed.contains(':')) return std::nullopt;
    return wireless::normalize_address(trimmed);
}

std::string random_text(std::size_t count) {
    // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that
    // every character is equally likely.
    constexpr unsigned limit = 256 / alphabet.size() * alphabet.size();
    std::string out;
    out.reserve(count);
    // Each refill draws 64 bytes, and about an eighth of them are discarded, so a 10-character
    // password usually needs one fill.
    std::array<unsigned char, 64> pool{};
    while (out.size() < count) {
        fill_random(pool);
        for (unsigned char b : pool) {
            // With 56 characters the limit is 256 / 56 * 56 = 224. Byte 100 gives index 100 % 56 =
            // 44, while byte 230 is skipped.
            if (b >= limit) continue;
            out += alphabet[b % alphabet.size()];
            if (out.size() == count) break;
        }
    }
    // Wipes the leftover random bytes from the stack buffer before returning.
    explicit_bzero(pool.data(), pool.size());
    return out;
}

}  // namespace pairing
