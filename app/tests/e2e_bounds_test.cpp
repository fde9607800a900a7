// The program stays small and answers whatever its inputs hold, for as long as it runs: an
// engine that never stops talking, a remembered-phones file of thousands of phones or with a
// phone whose name or address is one huge word.
#include <fmt/format.h>

#include <algorithm>

#include "e2e_support.hpp"
#include "model.hpp"

using namespace e2e;

namespace {

using namespace std::chrono_literals;

#ifndef __SANITIZE_ADDRESS__
// The program's whole resident set, as the user's system monitor sees it.
constexpr long bound_kb = 100 * 1024;
#else
// The sanitizers' shadow memory and their quarantine of freed blocks (256 MB) come on top.
constexpr long bound_kb = 800 * 1024;
#endif

// Watches the program for `span`; its peak resident set, in kB, or nothing when it ended. Past
// the bound it is killed at once, before it takes the machine's memory with it.
std::optional<long> watch_peak(Program& program, std::chrono::seconds span) {
    const int pid = program.probe()["pid"].get<int>();
    std::optional<long> peak;
    wait_until(
        [&] {
            auto info = process_info(pid);
            peak = info ? std::optional(info->peak_kb) : std::nullopt;
            return !peak || *peak > bound_kb;
        },
        {.limit = span, .interval = 50ms});
    if (peak > bound_kb) ::kill(pid, SIGKILL);
    return peak;
}

// The UI thread's pauses since `from` (the probe's clock), longest first.
std::vector<double> pauses_since(const json& probe, std::chrono::nanoseconds from) {
    std::vector<double> pauses;
    for (const auto& pause : probe["pauses"])
        if (pause["at_ns"].get<std::int64_t>() > from.count())
            pauses.push_back(pause["ms"].get<double>());
    std::ranges::sort(pauses, std::greater{});
    return pauses;
}

std::chrono::nanoseconds probe_now() { return std::chrono::steady_clock::now().time_since_epoch(); }

// When the program had painted its first frame, on the probe's clock.
std::chrono::nanoseconds first_frame(const json& probe) {
    return std::chrono::nanoseconds(probe.value("first_frame_ns", std::int64_t{0}));
}

// The UI thread was never kept from its events for a second since `from`.
void expect_answering(const Program& program, std::chrono::nanoseconds from) {
    const json probe = program.probe();  // held: a range over a temporary's member dangles
    auto pauses = pauses_since(probe, from);
#ifndef __SANITIZE_ADDRESS__  // the limit is the optimised program's
    EXPECT_TRUE(pauses.empty() || pauses.front() < 1000.0)
        << "the UI thread's pauses of 20 ms or more, in ms: " << json(pauses).dump();
#else
    (void)pauses;
#endif
}

struct Talk {
    const char* name;
    std::string bytes;  // what the engine repeats without end
    friend void PrintTo(const Talk& talk, std::ostream* out) { *out << talk.name; }
};

class EngineOutput : public WholeApp, public ::testing::WithParamInterface<Talk> {};

enum class Huge { Name, Address };

// A test per huge text, named after it.
class HugeRemembered : public WholeApp, public ::testing::WithParamInterface<Huge> {
public:
    static std::string name(const ::testing::TestParamInfo<Huge>& info) {
        return info.param == Huge::Name ? "Name" : "Address";
    }
};

}  // namespace

// The engine also prints what its part on the phone sends, which may be anything: lines of any
// length, or bytes without a line feed at all, for as long as the session runs. The log keeps a
// bounded start of each line, and the window goes on answering with the log open. The engine
// stops talking once the program holds more than the bound: a program that kept all it read
// could outgrow any watcher's look at it, but not the engine that feeds it.
TEST_P(EngineOutput, NeitherHoldsUpTheWindowNorFillsTheMemory) {
    add_phone(tools, "R58M1234");
    tools.set_scrcpy("stdout.endless", GetParam().bytes);
    tools.set_scrcpy("endless-until-kb", std::to_string(bound_kb));
    start();
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("the session",
                                  [](const json& p) { return shows(p, "Session started."); }));
    const auto from = probe_now();
    ASSERT_TRUE(program->click("log-toggle"));
    auto peak = watch_peak(*program, 15s);
    ASSERT_TRUE(peak) << "the program ended: " << program->errors();
    EXPECT_LT(*peak, bound_kb) << "peak resident set, kB";
    ASSERT_TRUE(program->running()) << "killed at " << *peak << " kB";
    expect_answering(*program, from);
    ASSERT_TRUE(program->wait_for("the engine's output cut in the log", [](const json& p) {
        auto lines = texts_of(p, "log-scroll");
        return std::ranges::any_of(lines, [](const std::string& line) {
            return line.starts_with("xxxx") && line.ends_with("…") && line.size() <= 4096;
        });
    }));
    ASSERT_TRUE(program->click("log-toggle"));
    ASSERT_TRUE(program->wait_for("the log closed",
                                  [](const json& p) { return !has_element(p, "log-scroll"); }));
    expect_answering(*program, from);
    program->key("ctrl+q");
    auto ended = program->wait_exit(30s);
    ASSERT_TRUE(ended) << "the program quits";
    EXPECT_TRUE(ended->success()) << ended->describe();
}

INSTANTIATE_TEST_SUITE_P(WholeApp, EngineOutput,
                         ::testing::Values(Talk{"WithoutLineFeeds", std::string(65536, 'x')},
                                           Talk{"InLongLines", std::string(100'000, 'x') + "\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A remembered-phones file of 14,000 phones (706 KB, within the bound of a store file): the
// program keeps the 12 newest, as it would after adding a phone, and stays small and quick.
TEST_F(WholeApp, AFileOfThousandsOfRememberedPhonesKeepsTwelve) {
    std::string file = R"({"wifi":[)";
    for (int i = 0; i < 14'000; ++i)
        file += fmt::format(R"({}{{"address":"10.0.{}.{}:5555","name":"Phone {}"}})",
                            i > 0 ? "," : "", i / 250, i % 250, i);
    file += R"(],"auto_start":{}})";
    fs::create_directories(data_dir());
    test_support::write_file(data_dir() / "remembered-phones.json", file);
    start();
    ASSERT_TRUE(program->wait_for("the window", [](const json& p) { return p.contains("size"); }));
    const auto from = probe_now();

    ASSERT_TRUE(program->click("nav-wifi"));
    ASSERT_TRUE(program->wait_for("the twelve newest phones", [](const json& p) {
        return shows(p, "Phone 11") && has_element(p, "rf-10.0.0.11:5555");
    }));
    const json probe = program->probe();
    EXPECT_FALSE(has_element(probe, "rf-10.0.0.12:5555"));
    auto peak = watch_peak(*program, 5s);
    ASSERT_TRUE(peak) << "the program ended: " << program->errors();
    EXPECT_LT(*peak, bound_kb) << "peak resident set, kB";
    ASSERT_TRUE(program->running()) << "killed at " << *peak << " kB";
    ASSERT_TRUE(program->click("nav-mirror"));
    ASSERT_TRUE(program->wait_for(
        "the Mirror page", [](const json& p) { return !has_element(p, "rf-10.0.0.0:5555"); }));
    expect_answering(*program, from);

    // The phones past the twelfth go at the next save.
    ASSERT_TRUE(program->click("nav-wifi"));
    ASSERT_TRUE(program->click("rf-10.0.0.0:5555"));
    ASSERT_TRUE(program->wait_for("the phone forgotten", [](const json& p) {
        return !has_element(p, "rf-10.0.0.0:5555") && has_element(p, "rf-10.0.0.1:5555");
    }));
    program->key("ctrl+q");
    auto ended = program->wait_exit(30s);
    ASSERT_TRUE(ended) << "the program quits";
    EXPECT_TRUE(ended->success()) << ended->describe();
    const auto saved = json::parse(test_support::read_file(data_dir() / "remembered-phones.json"));
    EXPECT_EQ(saved["wifi"].size(), 11u);
}

// A remembered phone whose name or address the file makes 100,000 characters long, one word: the
// Wi-Fi page that shows it is laid out after the first frame whether opened or not, and the
// window goes on answering. The name is cut as a phone's texts are; an address that no one could
// have typed drops the entry.
TEST_P(HugeRemembered, PhoneKeepsTheWindowAnswering) {
    const std::string huge(100'000, 'x');
    const bool name_is_huge = GetParam() == Huge::Name;
    const std::string address = name_is_huge ? "192.168.1.40:5555" : huge;
    const std::string name = name_is_huge ? huge : "Pixel 7";
    fs::create_directories(data_dir());
    test_support::write_file(data_dir() / "remembered-phones.json",
                             json{{"wifi", {{{"address", address}, {"name", name}}}}}.dump());
    start();
    ASSERT_TRUE(program->wait_for("the window", [](const json& p) { return p.contains("size"); }));
    const auto from = first_frame(program->probe());

    ASSERT_TRUE(program->click("nav-wifi"));
    const std::string shown = name_is_huge ? huge.substr(0, phone_text_max) : name;
    ASSERT_TRUE(program->wait_for("the remembered phone", [&](const json& p) {
        auto texts = texts_of(p);
        if (!name_is_huge)
            return std::ranges::count(texts,
                                      "Phones you connect over Wi-Fi are remembered here.") == 1;
        return std::ranges::count(texts, shown) == 1 && std::ranges::count(texts, address) == 1;
    }));
    auto peak = watch_peak(*program, 5s);
    ASSERT_TRUE(peak) << "the program ended: " << program->errors();
    EXPECT_LT(*peak, bound_kb) << "peak resident set, kB";
    ASSERT_TRUE(program->running()) << "killed at " << *peak << " kB";
    expect_answering(*program, from);
    program->key("ctrl+q");
    auto ended = program->wait_exit(30s);
    ASSERT_TRUE(ended) << "the program quits";
    EXPECT_TRUE(ended->success()) << ended->describe();
}

INSTANTIATE_TEST_SUITE_P(WholeApp, HugeRemembered, ::testing::Values(Huge::Name, Huge::Address),
                         HugeRemembered::name);
