// The shared main of the fuzz harnesses. Without arguments it reads one input from standard
// input, which is how afl-fuzz runs it. With arguments it replays files, and every file of each
// folder named, so that ctest turns the committed corpus into regression tests.
#include "driver.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(std::istream& in) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// The files a command-line argument names, folders expanded in name order.
std::vector<fs::path> inputs_of(const fs::path& argument) {
    if (!fs::is_directory(argument)) return {argument};
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argument))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::ranges::sort(files);
    return files;
}

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "pocketglass-fuzz-XXXXXX").string();
        fuzz::check(::mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

namespace fuzz {

void check(bool holds, std::string_view what) {
    if (holds) return;
    std::cerr << "fuzz check failed: " << what << '\n';
    std::abort();
}

const fs::path& scratch_folder() {
    static Scratch scratch;
    return scratch.path();
}

void put_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    check(static_cast<bool>(out), "cannot write a scratch file");
}

}  // namespace fuzz

int main(int argc, char** argv) {
    if (argc < 2) {
        fuzz_one(read_all(std::cin));
        return 0;
    }
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path argument = argv[i];
        if (!fs::exists(argument)) {
            std::cerr << argument.string() << ": no such file or folder\n";
            return 2;
        }
        for (const fs::path& file : inputs_of(argument)) {
            std::ifstream in(file, std::ios::binary);
            fuzz_one(read_all(in));
            ++count;
        }
    }
    std::cout << "replayed " << count << " inputs\n";
    return 0;
}
