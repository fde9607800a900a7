// Debian's real adb on a private server, and the fake phones of testing/fake_phone that it
// connects to: shared by the tests that take the whole road through the real adb.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.hpp"
#include "test_support.hpp"

namespace test_support {

// Debian's own interpreter: a per-user shim on PATH would look for its setup in the real HOME.
constexpr const char* python = "/usr/bin/python3";

// A loopback port that was free a moment ago.
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// An adb server of the test's own, with a temporary home for its key and log; killed at the end.
class AdbServer {
public:
    AdbServer() { (void)run({"start-server"}); }
    ~AdbServer() { (void)run({"kill-server"}); }

    std::expected<std::string, std::string> run(std::vector<std::string> args) const {
        return process::output_text(command(std::move(args)), std::chrono::seconds(15));
    }
    std::expected<std::string, std::string> on(const std::string& serial,
                                               std::vector<std::string> args) const {
        args.insert(args.begin(), {"-s", serial});
        return run(std::move(args));
    }
    process::Command command(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-P", std::to_string(port_)});
        return {.program = "/usr/bin/adb",
                .args = std::move(args)};  // Debian's, whatever PATH holds
    }
    int port() const { return port_; }

private:
    IsolatedHome home_;
    ScopedEnv tmp_{"TMPDIR", home_.path().string()};
    ScopedEnv sdk_home_{"ANDROID_SDK_HOME", std::nullopt};
    ScopedEnv serial_{"ANDROID_SERIAL", std::nullopt};
    ScopedEnv server_port_{"ANDROID_ADB_SERVER_PORT", std::nullopt};
    int port_ = free_port();
};

// A stream that an adb server opened on a fake phone: the service asked for ("shell:dumpsys
// battery") and who closed it: "server" (the adb client went away), "phone" (all was written),
// or "" while it is open.
struct PhoneStream {
    std::string phone, service, closed_by;
    bool operator==(const PhoneStream&) const = default;
    friend void PrintTo(const PhoneStream& s, std::ostream* out) {
        *out << s.phone << " " << s.service << " closed by "
             << (s.closed_by.empty() ? "nobody" : s.closed_by);
    }
};

// The fake phone program serving `count` phones; `addresses` holds where each one listens.
class FakePhones {
public:
    FakePhones(std::vector<std::string> args, std::size_t count) {
        args.insert(args.begin(), {(fs::path(POCKETGLASS_TESTING_DIR) / "fake_phone").string(),
                                   "--log", log_.string()});
        auto child = process::Child::spawn({.program = python, .args = std::move(args)});
        if (!child) throw std::runtime_error(child.error());
        child_.emplace(std::move(*child));
        auto out = child_->take_stdout();
        for (std::string line; addresses.size() < count && !(line = read_line(out.get())).empty();)
            addresses.push_back(line.substr(0, line.find(' ')));
    }
    ~FakePhones() {
        if (child_) (void)stop();
    }
    // SIGTERM; true when the program then ended with status 0.
    bool stop() {
        ::kill(child_->pid(), SIGTERM);
        auto status = wait_exit(*child_);
        child_.reset();
        return status && status->success();
    }

    std::vector<std::string> addresses;

    // Every stream opened so far, by the phone's id for it: however short a query was, it is here.
    std::map<int, PhoneStream> streams() const {
        std::map<int, PhoneStream> out;
        std::istringstream lines(read_file(log_));
        for (std::string line; std::getline(lines, line);) {
            const auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_discarded()) continue;  // a line still being written
            auto& stream = out[record["stream"].get<int>()];
            stream.phone = record["phone"].get<std::string>();
            stream.service = record["service"].get<std::string>();
            if (record["event"] == "close") stream.closed_by = record["by"].get<std::string>();
        }
        return out;
    }

private:
    TempDir log_dir_;
    fs::path log_ = log_dir_ / "streams.log";
    std::optional<process::Child> child_;
};

}  // namespace test_support
