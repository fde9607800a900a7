/*
 * Checks the remembered phones. They are a newest-first list of Wi-Fi addresses with optional
 * names, at most Remembered::max_wifi of them, and one auto-start mode per serial. RememberedStore
 * saves them as indented JSON through a temporary file that is then renamed into place, and load
 * reads them back. Loading accepts any spacing, member order and unknown members. Any wrong type,
 * duplicate member, trailing text or bad byte empties the whole result. Entries too long for a
 * phone to have made are dropped one by one. A failed save leaves the earlier file readable.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "json.hpp"
#include "remembered.hpp"
#include "test_support.hpp"
#include "wireless.hpp"

namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

using AutoStart = decltype(Remembered::auto_start);

// remember_wifi puts the address at the front and removes its older entry. A nullopt name keeps
// the old name, and a given name replaces it.
TEST(Remembered, RememberingMovesToTheFrontAndKeepsTheName) {
    Remembered r;
    r.remember_wifi("10.0.0.2:5555", "Pixel");
    r.remember_wifi("10.0.0.3:5555", std::nullopt);
    r.remember_wifi("10.0.0.2:5555", std::nullopt);
    EXPECT_EQ(r.wifi, (std::vector<WifiPhone>{{"10.0.0.2:5555", "Pixel"}, {"10.0.0.3:5555"}}));
    r.remember_wifi("10.0.0.2:5555", "Work phone");
    // Addresses are compared byte for byte, so a trailing space makes a separate entry.
    r.remember_wifi("10.0.0.2:5555 ", std::nullopt);  // no normalization
    EXPECT_EQ(r.wifi, (std::vector<WifiPhone>{
                          {"10.0.0.2:5555 "}, {"10.0.0.2:5555", "Work phone"}, {"10.0.0.3:5555"}}));
    // The address may be a view into the list itself.
    r.remember_wifi(r.wifi[2].address, std::nullopt);
    EXPECT_EQ(r.wifi.front().address, "10.0.0.3:5555");
    EXPECT_EQ(r.wifi.size(), 3u);
}

TEST(Remembered, AThirteenthAddressDropsTheOldest) {
    Remembered r;
    for (int i = 1; i <= 13; ++i) r.remember_wifi("10.0.0." + std::to_string(i) + ":5555", {});
    ASSERT_EQ(r.wifi.size(), 12u);
    EXPECT_EQ(r.wifi.front().address, "10.0.0.13:5555");
    EXPECT_EQ(r.wifi.back().address, "10.0.0.2:5555");
}

TEST(Remembered, ForgettingRemovesEveryEntryAndTheAutoStartOfThatAddress) {
    // The list holds a:1 twice. Forgetting it must remove both entries and the a:1 auto-start, and
    // keep USB1's.
    Remembered r{.wifi = {{"a:1", "A"}, {"b:2"}, {"a:1"}},
                 .auto_start = {{"a:1", Mode::Game}, {"USB1", Mode::Mirror}}};
    Remembered unchanged = r;
    // Forgetting an unknown address changes nothing, checked against a copy of the whole object.
    r.forget_wifi("c:3");
    EXPECT_EQ(r, unchanged);
    r.forget_wifi("a:1");
    EXPECT_EQ(r, (Remembered{.wifi = {{"b:2"}}, .auto_start = {{"USB1", Mode::Mirror}}}));
}

TEST(Remembered, AutoStartIsOneModePerSerial) {
    Remembered r;
    // Clearing a serial that has no mode adds nothing. Setting it again replaces the mode.
    r.set_auto_start("USB1", std::nullopt);
    EXPECT_TRUE(r.auto_start.empty());
    r.set_auto_start("USB1", Mode::Camera);
    r.set_auto_start("USB1", Mode::Desktop);
    r.set_auto_start("a:1", Mode::Game);
    EXPECT_EQ(r.auto_start_for("USB1"), Mode::Desktop);
    // Serials are looked up case-sensitively.
    EXPECT_EQ(r.auto_start_for("usb1"), std::nullopt);
    r.set_auto_start("USB1", std::nullopt);
    EXPECT_EQ(r.auto_start, (AutoStart{{"a:1", Mode::Game}}));
}

TEST(Remembered, DisplayNameIsTheNameElseTheAddress) {
    EXPECT_EQ((WifiPhone{"a:1", "Pixel"}).display_name(), "Pixel");
    // An empty name is still a name: the address is shown only when no name is present.
    EXPECT_EQ((WifiPhone{"a:1", ""}).display_name(), "");
    EXPECT_EQ((WifiPhone{"a:1"}).display_name(), "a:1");
}

TEST(RememberedStore, WritesTheExactLayout) {
    struct Case {
        std::string name;
        Remembered value;
        std::string file;
    };
    // The expected files fix the layout. It uses two-space indents, puts "wifi" before
    // "auto_start", and leaves out "name" when it is absent. Auto-start keys are sorted by byte:
    // "Z" (0x5A), then "a" (0x61), then the é whose lead byte is 0xC3. Quote and tab are escaped,
    // while slash and é are written as they are.
    const Case cases[] = {
        {"empty", Remembered(), "{\n  \"wifi\": [],\n  \"auto_start\": {}\n}"},
        {"one phone without a name",
         {.wifi = {{"192.168.1.42:37123"}}, .auto_start = {{"192.168.1.42:37123", Mode::Mirror}}},
         R"({
  "wifi": [
    {
      "address": "192.168.1.42:37123"
    }
  ],
  "auto_start": {
    "192.168.1.42:37123": "mirror"
  }
})"},
        {"names, escapes and serials in byte order",
         {.wifi = {{"b:2", "Ana's \"Pixel\"\t/ caf\xC3\xA9"}, {"a:1"}},
          .auto_start = {{"\xC3\xA9", Mode::Game}, {"Z", Mode::Camera}, {"a:1", Mode::Desktop}}},
         R"({
  "wifi": [
    {
      "address": "b:2",
      "name": "Ana's \"Pixel\"\t/ caf)"
         "\xC3\xA9"
         R"("
    },
    {
      "address": "a:1"
    }
  ],
  "auto_start": {
    "Z": "camera",
    "a:1": "desktop",
    ")"
         "\xC3\xA9"
         R"(": "game"
  }
})"},
    };
    for (const auto& c : cases) {
        TempDir folder;
        RememberedStore store{folder / "data/Pocketglass/remembered-phones.json"};
        // A successful save must leave the exact text, no leftover .tmp file, and a file that
        // loads back to the same value.
        ASSERT_TRUE(store.save(c.value)) << c.name;
        EXPECT_EQ(read_file(store.path), c.file) << c.name;
        EXPECT_FALSE(
            std::filesystem::exists(folder / "data/Pocketglass/remembered-phones.json.tmp"));
        EXPECT_EQ(store.load(), c.value) << c.name;
    }
}

TEST(RememberedStore, ReadsLenientlyButAnyViolationEmptiesTheWholeFile) {
    const Remembered phone_a{.wifi = {{"a:1", "A"}}, .auto_start = {{"a:1", Mode::Camera}}};
    struct Case {
        std::string file;
        Remembered expected;
    };
    // The first four files are accepted, showing tolerance of spacing, member order, unknown
    // members like "seen" and "version", and a null name. The rest each fail as a whole, for
    // reasons including a mode name in the wrong case, an unknown mode, a null list, a missing or
    // numeric address, a duplicate member, trailing text, a second document, a byte that isn't
    // UTF-8, a top-level array and an empty file.
    const std::vector<Case> cases{
        {R"({"wifi":[{"address":"a:1","name":"A"}],"auto_start":{"a:1":"camera"}})", phone_a},
        {"\n {\"auto_start\" : {\"a:1\":\"game\", \"a:1\": {\"camera\":null}},\n"
         " \"wifi\":[{\"name\":\"A\",\"address\":\"a:1\",\"seen\":3}], \"version\":2} \n\t",
         phone_a},
        {R"({"wifi":[{"address":"a:1","name":null}]})", {.wifi = {{"a:1"}}}},
        {"{}", {}},
        // Each of these is invalid as a whole.
        {R"({"wifi":[{"address":"a:1"}],"auto_start":{"a:1":"Camera"}})", {}},
        {R"({"wifi":[{"address":"a:1"}],"auto_start":{"a:1":"video"}})", {}},
        {R"({"wifi":null,"auto_start":{"a:1":"camera"}})", {}},
        {R"({"wifi":[{"address":"a:1"}],"auto_start":null})", {}},
        {R"({"wifi":[{"name":"A"}]})", {}},
        {R"({"wifi":[{"address":5}]})", {}},
        {R"({"wifi":[{"address":"a:1","address":"b:2"}]})", {}},
        {R"({"wifi":[],"wifi":[{"address":"a:1"}]})", {}},
        {R"({"wifi":[{"address":"a:1"}]} x)", {}},
        {R"({"wifi":[{"address":"a:1"}]}{})", {}},
        {"{\"wifi\":[{\"address\":\"a:1\",\"name\":\"\xFF\"}]}", {}},
        {R"([{"address":"a:1"}])", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        RememberedStore store{folder / "remembered-phones.json"};
        write_file(store.path, c.file);
        EXPECT_EQ(store.load(), c.expected) << c.file;
        // load never rewrites the file, even one it rejects.
        EXPECT_EQ(read_file(store.path), c.file) << "a bad file stays until the next save";
    }
}

// A name is cut to the bound of what a phone tells of itself, however long the file made it.
TEST(RememberedStore, ANameIsReadCutBetweenCharacters) {
    // Each é is two bytes, so cutting by bytes could split one. Expecting exactly phone_text_max é
    // characters shows the cut counts characters and lands between them.
    const std::string e_acute = "\u00e9";  // two bytes
    auto name = [&](std::size_t characters) {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i) text += e_acute;
        return text;
    };
    for (std::size_t length : {phone_text_max, std::size_t{100000}}) {
        TempDir folder;
        RememberedStore store{folder / "remembered-phones.json"};
        write_file(store.path, R"({"wifi":[{"address":"a:1","name":")" + name(length) + R"("}]})");
        EXPECT_EQ(store.load(), (Remembered{.wifi = {{"a:1", name(phone_text_max)}}})) << length;
    }
}

// An entry no phone could have made goes as the file is read: an address longer than the Wi-Fi
// page lets anyone connect (a 900,000-character one would be laid out on every visit), an
// auto-start of a serial longer than any phone's. The rest of the file is kept.
TEST(RememberedStore, EntriesNoPhoneCouldHaveMadeAreDropped) {
    // ":5555" is five bytes, so typed is exactly max_address_bytes long and still kept. too_long
    // is one byte more and is dropped.
    const std::string longest(wireless::max_address_bytes - 5, 'h');
    const std::string typed = longest + ":5555", too_long = "x" + typed;
    // A serial of exactly serial_max_bytes keeps its auto-start, but one byte more drops it.
    const std::string serial(serial_max_bytes, 's');
    json::Object auto_start{{typed, "game"}, {"x" + serial, "mirror"}, {serial, "camera"}};
    json::Array wifi;
    for (const std::string& address :
         {too_long, typed, std::string(900'000, '9'), std::string("10.0.0.2:5555")})
        wifi.push_back(json::Object{{"address", address}, {"name", "Pixel"}});
    TempDir folder;
    RememberedStore store{folder / "remembered-phones.json"};
    write_file(store.path, json::compact(json::Object{{"wifi", std::move(wifi)},
                                                      {"auto_start", std::move(auto_start)}}));
    // Only the two valid addresses survive, in file order. The bad ones vanish without emptying
    // the rest of the file.
    EXPECT_EQ(store.load(),
              (Remembered{.wifi = {{typed, "Pixel"}, {"10.0.0.2:5555", "Pixel"}},
                          .auto_start = {{typed, Mode::Game}, {serial, Mode::Camera}}}));
}

// A file may list more phones than the program keeps: it keeps the newest, the others go at the
// next save; every one of them must still be a valid phone.
TEST(RememberedStore, ReadsTheTwelveNewestPhonesOfALongerList) {
    // The file lists entries a:0, a:1 and so on, then a final entry, and kept holds the first
    // max_wifi of them. The list is newest first, so those are the ones kept.
    auto list = [](int count, const std::string& last = {}) {
        Remembered kept;
        std::string file = R"({"wifi":[)";
        for (int i = 0; i < count; ++i) {
            file += fmt::format(R"({{"address":"a:{}"}},)", i);
            if (kept.wifi.size() < Remembered::max_wifi)
                kept.wifi.push_back({fmt::format("a:{}", i)});
        }
        file += (last.empty() ? R"({"address":"last:1"})" : last) + "]}";
        return std::pair{file, kept};
    };
    struct Case {
        std::string file;
        Remembered expected;
    };
    // With 11 entries, last:1 is the twelfth and is kept. With 14 or 14,000 entries it is past the
    // cut.
    const Case cases[] = {
        {list(14).first, list(14).second},
        {list(14'000).first, list(14'000).second},
        {list(11).first,
         [&] {
             auto r = list(11).second;
             r.wifi.push_back({"last:1"});
             return r;
         }()},
        // Each of these is invalid as a whole, the bad phone past the twelfth.
        {list(14, R"({"address":"a:1","address":"b:2"})").first, {}},
        {list(14, R"({"address":5})").first, {}},
        {list(14, R"({"name":"A"})").first, {}},
        {list(14, R"({"address":"a:1"} x)").first, {}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        RememberedStore store{folder / "remembered-phones.json"};
        write_file(store.path, c.file);
        // Only the last 60 characters are printed, since a 14,000-entry file is long and its end
        // holds the case's point.
        EXPECT_EQ(store.load(), c.expected) << c.file.substr(c.file.size() - 60);
    }
}

TEST(RememberedStore, UnknownMembersAreGoneAfterTheNextSave) {
    TempDir folder;
    RememberedStore store{folder / "remembered-phones.json"};
    write_file(store.path, R"({"extra":1,"wifi":[{"address":"a:1","color":"red"}]})");
    // Loading drops "extra" and "color", so saving what was loaded writes only the known members.
    ASSERT_TRUE(store.save(store.load()));
    EXPECT_EQ(read_file(store.path),
              "{\n  \"wifi\": [\n    {\n      \"address\": \"a:1\"\n    }\n  ],\n"
              "  \"auto_start\": {}\n}");
}

TEST(RememberedStore, MissingOrUnreadableFilesReadAsEmpty) {
    TempDir folder;
    // A missing folder and a directory at the file's path both load as empty rather than failing.
    EXPECT_EQ(RememberedStore{folder / "nowhere/remembered-phones.json"}.load(), Remembered{});
    std::filesystem::create_directories(folder / "a-folder.json");
    EXPECT_EQ(RememberedStore{folder / "a-folder.json"}.load(), Remembered{});
}

TEST(RememberedStore, SaveReportsTheFailingStepAndLeavesTheStoreAsItWas) {
    const Remembered old{.wifi = {{"old:1"}}};
    struct Case {
        std::string name;
        std::function<void(const TempDir&)> arrange;
        Remembered after;
    };
    // Each case blocks one step: the folder, the temporary file, the rename.
    const std::vector<Case> cases{
        {"the data folder is a file", [](const TempDir& f) { write_file(f / "data", "x"); }, {}},
        {"the temporary file is a folder",
         [&](const TempDir& f) {
             // An ASSERT inside the lambda returns only from the lambda, so the loop still runs
             // the save below.
             ASSERT_TRUE(RememberedStore{f / "data/remembered-phones.json"}.save(old));
             std::filesystem::create_directories(f / "data/remembered-phones.json.tmp/x");
         },
         old},
        {"the file is a folder",
         [](const TempDir& f) {
             std::filesystem::create_directories(f / "data/remembered-phones.json/x");
         },
         {}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        c.arrange(folder);
        RememberedStore store{folder / "data/remembered-phones.json"};
        auto saved = store.save({.wifi = {{"new:1"}}});
        ASSERT_FALSE(saved) << c.name;
        EXPECT_TRUE(saved.error()) << c.name;
        EXPECT_EQ(store.load(), c.after) << c.name;
    }
}

// With HOME set and XDG_DATA_HOME unset, the file goes under HOME/.local/share. A second
// standard() finds the saved phone.
TEST(RememberedStore, LivesInTheDataFolderOnlyWithAHome) {
    TempDir folder;
    {
        ScopedEnv home("HOME", folder.path().string());
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        auto store = RememberedStore::standard();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->path, folder / ".local/share/Pocketglass/remembered-phones.json");
        ASSERT_TRUE(store->save({.wifi = {{"a:1"}}}));
        EXPECT_EQ(RememberedStore::standard()->load().wifi.size(), 1u);
    }
    ScopedEnv no_home("HOME", "");
    // An empty HOME gives no store at all.
    EXPECT_FALSE(RememberedStore::standard());
}

}  // namespace
