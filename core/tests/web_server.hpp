// A local HTTP server for tests (testing/http_server.py on 127.0.0.1) serving the files of a
// temporary folder, so that fetches in tests never leave the machine.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "process.hpp"
#include "test_support.hpp"

namespace test_support {

// Started on construction on a free port; killed at the end.
class WebServer {
public:
    WebServer() {
        auto child = process::Child::spawn(
            {.program = "/usr/bin/python3",
             .args = {std::string(POCKETGLASS_TESTING_DIR) + "/http_server.py", root_.path()}});
        if (!child) throw std::runtime_error(child.error());
        child_.emplace(std::move(*child));
        out_ = child_->take_stdout();
        port_ = read_line(out_.get());
        if (port_.empty()) throw std::runtime_error("the web server told no port");
    }
    ~WebServer() {
        (void)child_->kill();
        (void)wait_exit(*child_);
    }
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    void put(const std::string& name, const std::string& body) { write_file(root_ / name, body); }
    void remove(const std::string& name) { std::filesystem::remove(root_ / name); }
    std::string url(const std::string& name) const {
        return "http://127.0.0.1:" + port_ + "/" + name;
    }

private:
    TempDir root_;
    std::optional<process::Child> child_;
    process::UniqueFd out_;
    std::string port_;
};

}  // namespace test_support
