// The files of the data folder on bad days: hostile or broken store files read as empty without
// a crash or a hang, and saves on a full or read-only disk fail without losing the old file.
#include "store_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <functional>

#include "disk_limits.hpp"
#include "profile_store.hpp"
#include "remembered.hpp"
#include "remote_config.hpp"
#include "test_support.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

// One address, present in both maps of Remembered; later tests save this and compare both the
// loaded value and the saved bytes against it.
const Remembered old_phones{.wifi = {{"192.168.1.42:37123", "Pixel 7"}},
                            .auto_start = {{"192.168.1.42:37123", Mode::Game}}};

// Every reader of the data folder, each on its own file there.
struct Readers {
    // Declared first because members are built in declaration order, so the home exists before the
    // paths below are made from it.
    IsolatedHome home;
    fs::path folder = home / ".local/share/Pocketglass";
    RememberedStore remembered{folder / "remembered-phones.json"};
    ProfileStore profiles{folder / "learned-profiles.json"};
    // remote_config::load_cached is given no path; the first check of HostileContentReadsAsEmpty
    // shows that it finds the file written here.
    fs::path remote = folder / "remote-config.json";

    // Puts the same thing at all three paths.
    void arrange(const std::function<void(const fs::path&)>& make) {
        // The folder is made first because callbacks such as mkfifo and create_symlink do not make
        // parent folders.
        fs::create_directories(folder);
        for (const fs::path& path : {remembered.path, profiles.path, remote}) make(path);
    }
    void expect_empty(const std::string& name) {
        // Each reader is compared with its own empty value, and the case name is streamed so that
        // a failure says which input it was.
        EXPECT_EQ(remembered.load(), Remembered{}) << name;
        EXPECT_EQ(profiles.read(), StoreFile{}) << name;
        EXPECT_EQ(remote_config::load_cached(), std::nullopt) << name;
    }
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    // Reserving up front spares repeated growth when building the million-bracket and
    // multi-megabyte inputs below.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(StoreFile, HostileContentReadsAsEmpty) {
    using namespace std::string_literals;
    // One document that each reader takes as not empty, so that reading as empty means refused.
    const std::string good =
        R"({"wifi":[{"address":"a:1"}],"banner":{"text":"Hi"},)"
        R"("profiles":{"A\u001fmirror":{"maxSize":0,"maxFps":0,"codec":"h264","audio":false}}})";
    {
        // Kept in its own scope so that this home and its folder are removed before any case makes
        // a fresh one.
        Readers readers;
        readers.arrange([&](const fs::path& path) { write_file(path, good); });
        EXPECT_EQ(readers.remembered.load().wifi.size(), 1u);
        EXPECT_EQ(readers.profiles.read().profiles.size(), 1u);
        EXPECT_TRUE(remote_config::load_cached());
    }
    struct Case {
        std::string name, bytes;
    };
    // The s suffix makes std::string literals, so a NUL and any bytes after it stay in the input;
    // "past the size bound" pads with spaces, which JSON allows after a document, so only the size
    // can make it fail.
    const Case cases[] = {
        {"empty", ""},
        {"byte-order mark", "\xEF\xBB\xBF" + good},
        {"NUL after the document", good + "\0"s},
        {"NUL and text after the document", good + "\0garbage"s},
        {"NUL inside a text", "{\"wifi\":[{\"address\":\"a\0b\"}]}"s},
        {"invalid UTF-8 in a text",
         "{\"wifi\":[{\"address\":\"\xC3\x28\"}],\"banner\":{\"text\":\"\xFF\"},\"profiles\":{"
         "\"\xFE\":1}}"},
        {"lone surrogate escape", R"({"wifi":[{"address":"\ud800"}],"banner":{"text":"\udc00"}})"},
        {"nested a million deep",
         "{\"wifi\":" + repeat("[", 1'000'000) + repeat("]", 1'000'000) + "}"},
        {"4 MiB that never closes", "{\"wifi\":[" + repeat("{\"address\":\"a:1\"},", 1 << 18)},
        {"binary noise", repeat("\x89PNG\r\n\x1a\n\0\xff"s, 4096)},
        {"two documents", good + good},
        {"cut short", good.substr(0, good.size() - 1)},
        {"past the size bound", good + std::string(store_file::max_bytes, ' ')},
    };
    for (const auto& c : cases) {
        // A fresh Readers per case gives each its own home, so no case reads what an earlier one
        // left.
        Readers readers;
        readers.arrange([&](const fs::path& path) { write_file(path, c.bytes); });
        readers.expect_empty(c.name);
    }
}

TEST(StoreFile, EveryTruncationOfAStoreReadsAsEmpty) {
    TempDir folder;
    const RememberedStore whole{folder / "whole.json"};
    // A real saved store supplies the bytes, so every cut below is a prefix of something a save
    // actually writes.
    ASSERT_TRUE(whole.save(old_phones));
    const std::string bytes = read_file(whole.path);
    const RememberedStore cut{folder / "cut.json"};
    // Sizes run from 0 up to one byte short of the whole, so every proper prefix is tried, the
    // empty file included.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        write_file(cut.path, bytes.substr(0, size));
        EXPECT_EQ(cut.load(), Remembered{}) << size << " bytes";
    }
    // The whole file still loads as saved, so the empty loads above come from the cuts and not
    // from a reader that fails on anything.
    EXPECT_EQ(whole.load(), old_phones);
}

// What sits at a store's path need not be a file: none of these may block or run away.
TEST(StoreFile, SpecialFilesReadAsEmpty) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
    };
    // The folder has a child so it is not empty; a FIFO opened for reading blocks until a writer
    // appears unless opened non-blocking; /dev/zero never ends; the last link points at a ".gone"
    // path that is never made.
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "x"); }},
        {"a named pipe without a writer",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to an endless device",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a link to nowhere",
         [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); }},
    };
    for (const auto& c : cases) {
        Readers readers;
        readers.arrange(c.make);
        readers.expect_empty(c.name);
    }
}

TEST(StoreFile, ReplaceNeverLeavesAHalfWrittenFile) {
    const std::string old_bytes = "{\"old\": true}";
    // The new bytes run past 4096, far over the 100-byte size limit of the first case, so that
    // write must stop partway.
    const std::string new_bytes = "{\"new\": \"" + std::string(4096, 'n') + "\"}";
    struct Case {
        std::string name;
        // refuse sets up its refusal and returns what lifts it; std::function needs a copyable
        // callable, so the scoped guards are held through shared_ptr.
        std::function<std::function<void()>(const TempDir&)> refuse;
    };
    // Each case refuses writes in its own way while the new bytes go down, then lifts that.
    const Case cases[] = {
        {"the disk fills up",
         [](const TempDir&) {
             auto limit = std::make_shared<ScopedFileSizeLimit>(100);
             // mutable lets reset clear the lambda's own copy, which is the last owner once the
             // local `limit` is gone, so the guard is destroyed here.
             return [limit]() mutable { limit.reset(); };
         }},
        {"the temporary path is a folder",
         [](const TempDir& t) {
             // A folder with a child stands at the temporary path, so no file can be made there.
             fs::create_directories(t / "data/store.json.tmp/x");
             // t refers to the loop's TempDir, which is still alive when lift runs.
             return [&t] { fs::remove_all(t / "data/store.json.tmp"); };
         }},
        {"the folder is read-only",
         [](const TempDir& t) {
             auto read_only = std::make_shared<ScopedReadOnlyFolder>(t / "data");
             return [read_only]() mutable { read_only.reset(); };
         }},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const fs::path path = folder / "data/store.json";
        // The rest of the case compares against old_bytes, so it stops here if the first save
        // fails.
        ASSERT_TRUE(store_file::replace(path, old_bytes)) << c.name;
        auto lift = c.refuse(folder);
        auto saved = store_file::replace(path, new_bytes);
        EXPECT_FALSE(saved) << c.name;
        EXPECT_EQ(store_file::read_bytes(path), old_bytes) << c.name;
        lift();
        // The same replace succeeds once the refusal is lifted, so the failure above came from the
        // refusal alone.
        EXPECT_TRUE(store_file::replace(path, new_bytes)) << c.name;
        EXPECT_EQ(store_file::read_bytes(path), new_bytes) << c.name;
    }
}

TEST(StoreFile, StoresThatCannotBeSavedKeepTheirOldContent) {
    struct Case {
        std::string name;
        // Each save returns only whether it succeeded; the 2000-byte names make the new content
        // too large for the size limit set below.
        std::function<bool(const fs::path&)> save_new;
    };
    const Case cases[] = {
        {"remembered phones",
         [](const fs::path& p) {
             return RememberedStore{p}
                 .save({.wifi = {{"10.0.0.9:5555", std::string(2000, 'n')}}})
                 .has_value();
         }},
        {"learned profiles",
         [](const fs::path& p) {
             return ProfileStore{p}.remember({.serial = std::string(2000, 's')}, {}).has_value();
         }},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const fs::path path = folder / "data/store.json";
        // Both cases start from a remembered-phones file, so the last check loads it through
        // RememberedStore whichever store tried to save.
        ASSERT_TRUE(RememberedStore{path}.save(old_phones));
        const std::string old_bytes = read_file(path);
        {
            // Each refusal sits in its own scope so it is lifted before the file is read back.
            ScopedFileSizeLimit full_disk(old_bytes.size() + 10);
            EXPECT_FALSE(c.save_new(path)) << c.name;
        }
        EXPECT_EQ(read_file(path), old_bytes) << c.name;
        {
            ScopedReadOnlyFolder read_only(folder / "data");
            EXPECT_FALSE(c.save_new(path)) << c.name;
        }
        EXPECT_EQ(read_file(path), old_bytes) << c.name;
        EXPECT_EQ(RememberedStore{path}.load(), old_phones) << c.name;
    }
}

namespace {

// The two stores of the core, each saved with something new through its own operation.
struct Store {
    // Each store gets its own save operation and a check that reads the new content back through
    // that store's load.
    std::string name;
    // The Report argument receives the lines the store writes about what it did; the tests collect
    // or drop them.
    std::function<std::expected<void, std::error_code>(const fs::path&, store_file::Report)>
        save_new;
    std::function<bool(const fs::path&)> holds_new;
};

const Store stores[] = {
    {"remembered phones",
     [](const fs::path& p, store_file::Report report) {
         return RememberedStore{p, std::move(report)}.save({.wifi = {{"10.0.0.9:5555"}}});
     },
     [](const fs::path& p) { return RememberedStore{p}.load().wifi.size() == 1; }},
    {"learned profiles",
     [](const fs::path& p, store_file::Report report) {
         return ProfileStore{p, std::move(report)}.remember(
             {.serial = "R5", .max_size = 1280, .max_fps = 30}, {});
     },
     [](const fs::path& p) { return ProfileStore{p}.load("R5", Mode::Mirror, {}).has_value(); }},
};

// Appends to the whole path string, so "store.json" becomes "store.json.broken" rather than having
// its extension replaced.
fs::path beside(const fs::path& path, std::string_view suffix) {
    return fs::path(path.string() + std::string(suffix));
}

}  // namespace

// A store that is there but cannot be used is still replaced at the next save, but its bytes
// are kept once as "<name>.broken" (the newest kept), and one line says where they went.
TEST(StoreFile, ADamagedStoreIsKeptAsideBeforeItIsReplaced) {
    using namespace std::string_literals;
    // Each damage is a file the store cannot use: cut short, the wrong shape, non-UTF-8, valid
    // JSON padded past max_bytes with newlines, or binary noise.
    const std::pair<std::string, std::string> damages[] = {
        {"not JSON", "{\"wifi\": [{\"address\": \"192.168.1.42:37123\"}"},
        {"another shape", R"({"wifi":{"address":"a:1"},"profiles":[1]})"},
        {"bytes that are not UTF-8", "{\"wifi\":[{\"address\":\"a\xff:1\"}]}"},
        {"past the size bound",
         R"({"wifi":[],"profiles":{}})" + std::string(store_file::max_bytes, '\n')},
        {"binary noise", "\x89PNG\r\n\x1a\n\0\xff"s},
    };
    for (const auto& store : stores) {
        for (const auto& [damage, bytes] : damages) {
            SCOPED_TRACE(store.name + ", " + damage);
            TempDir folder;
            // A fresh folder per pairing, so no ".broken" file from a previous case is present.
            const fs::path path = folder / "data/store.json";
            fs::create_directories(path.parent_path());
            write_file(path, bytes);
            std::vector<std::string> lines;
            auto report = [&](const std::string& line) { lines.push_back(line); };

            // The save succeeds in spite of the damage; the damaged bytes must reappear at
            // ".broken" and one line must name that path.
            ASSERT_TRUE(store.save_new(path, report));
            EXPECT_TRUE(store.holds_new(path));
            EXPECT_TRUE(read_file(beside(path, ".broken")) == bytes);
            EXPECT_EQ(lines, std::vector<std::string>{"Kept the damaged store.json as " +
                                                      beside(path, ".broken").string() + "."});
            // Once: the next save finds its own file and leaves the kept one alone.
            ASSERT_TRUE(store.save_new(path, report));
            // The second save adds no line, since what it finds is its own file.
            EXPECT_EQ(lines.size(), 1u);
            EXPECT_TRUE(read_file(beside(path, ".broken")) == bytes);
            // A successful save leaves no temporary file behind.
            EXPECT_FALSE(fs::exists(beside(path, ".tmp")));
        }
        // A later damage replaces what was kept before.
        TempDir folder;
        // A shorter path, directly in the folder, reused for both rounds so the second damage
        // meets the ".broken" file left by the first.
        const fs::path path = folder / "store.json";
        for (const std::string bytes : {"first damage", "second damage"}) {
            write_file(path, bytes);
            // Lines are dropped here; only the kept bytes are checked.
            ASSERT_TRUE(store.save_new(path, [](const std::string&) {})) << store.name;
            EXPECT_EQ(read_file(beside(path, ".broken")), bytes) << store.name;
        }
    }
}

// A file its permissions keep us from reading may hold anything: a save never replaces it (nor
// moves it), and fails instead. Permission bits count only for a user other than root.
TEST(StoreFile, AStoreItsPermissionsHideIsNeverReplaced) {
    for (const auto& store : stores) {
        SCOPED_TRACE(store.name);
        TempDir folder;
        const fs::path path = folder / "data/store.json";
        ASSERT_TRUE(RememberedStore{path}.save(old_phones));
        const std::string old_bytes = read_file(path);
        ::chmod(path.c_str(), 0);
        {
            ScopedPermissionBits bits;
            // If the file opens in spite of mode 0, permission bits do not apply to this user (as
            // with root) and nothing can be shown, so the test is skipped.
            if (int fd = ::open(path.c_str(), O_RDONLY); fd >= 0) {
                ::close(fd);
                GTEST_SKIP() << "permission bits do not count for this user";
            }
            std::vector<std::string> lines;
            // The save must fail with permission_denied and report nothing, since the file is
            // neither replaced nor moved aside.
            auto saved =
                store.save_new(path, [&](const std::string& line) { lines.push_back(line); });
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), std::errc::permission_denied);
            EXPECT_TRUE(lines.empty());
        }
        ::chmod(path.c_str(), 0644);
        // Read permission is restored first so the old bytes can be compared.
        EXPECT_EQ(read_file(path), old_bytes);
        EXPECT_EQ(RememberedStore{path}.load(), old_phones);
        EXPECT_FALSE(fs::exists(beside(path, ".broken")));
        EXPECT_FALSE(fs::exists(beside(path, ".tmp")));
    }
}

// Whatever stands at "<name>.tmp" is never written through, and a save that fails removes the
// temporary file it made.
TEST(StoreFile, TheTemporaryFileIsMadeAnewAndNeverLeftBehind) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& store, const fs::path& elsewhere)> arrange;
        bool saved;
    };
    // The links at ".tmp" must not be written through, so "elsewhere" keeps "precious" or stays
    // absent; a partial file from an interrupted save is overwritten; a folder at the store's path
    // makes the save fail.
    const Case cases[] = {
        {"a link to another file",
         [](const fs::path& store, const fs::path& elsewhere) {
             write_file(elsewhere, "precious");
             fs::create_symlink(elsewhere, beside(store, ".tmp"));
         },
         true},
        {"a link to a file yet to be made",
         [](const fs::path& store, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, beside(store, ".tmp"));
         },
         true},
        {"a file left by an interrupted save",
         [](const fs::path& store, const fs::path&) { write_file(beside(store, ".tmp"), "{\"wi"); },
         true},
        {"a folder at the store's path",
         [](const fs::path& store, const fs::path&) { fs::create_directories(store / "x"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const fs::path path = folder / "data/store.json", elsewhere = folder / "elsewhere";
        fs::create_directories(path.parent_path());
        c.arrange(path, elsewhere);
        // Noted beforehand so that the save is shown neither to create nor to remove "elsewhere".
        const bool had_elsewhere = fs::exists(elsewhere);
        EXPECT_EQ(store_file::replace(path, "{}").has_value(), c.saved);
        // symlink_status does not follow links, so a dangling link at ".tmp" still counts here
        // where exists on the path alone would report false.
        EXPECT_FALSE(fs::exists(fs::symlink_status(beside(path, ".tmp"))));
        if (c.saved) {
            EXPECT_EQ(read_file(path), "{}");
        }
        EXPECT_EQ(fs::exists(elsewhere), had_elsewhere);
        if (had_elsewhere) {
            EXPECT_EQ(read_file(elsewhere), "precious");
        }
    }
    // A write that stops halfway takes its temporary file with it too.
    TempDir folder;
    const fs::path path = folder / "store.json";
    {
        // A 10-byte limit against 100 bytes to write makes the write stop partway.
        ScopedFileSizeLimit full_disk(10);
        EXPECT_FALSE(store_file::replace(path, std::string(100, ' ')));
    }
    EXPECT_FALSE(fs::exists(beside(path, ".tmp")));
}

// The stores tell which phones the user has and where: what a save makes is the user's alone
// under the usual umask. A folder that was there before keeps its mode.
TEST(StoreFile, WhatASaveMakesIsPrivate) {
    // A fixed umask of 022 would give plain creations 0644 files and 0755 folders, so the expected
    // 0600 and 0700 show the modes come from the save.
    const mode_t umask_before = ::umask(022);
    TempDir folder;
    fs::create_directories(folder / "kept");
    fs::permissions(folder / "kept", fs::perms(0755));
    write_file(folder / "kept/old.json", "{}");
    fs::permissions(folder / "kept/old.json", fs::perms(0644));
    struct Case {
        fs::path store;
        std::vector<std::pair<fs::path, unsigned>> modes;
    };
    const Case cases[] = {
        {"a/b/new.json", {{"a", 0700}, {"a/b", 0700}, {"a/b/new.json", 0600}}},
        {"kept/new.json", {{"kept", 0755}, {"kept/new.json", 0600}}},
        {"kept/old.json", {{"kept/old.json", 0600}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(RememberedStore{folder / c.store}.save(old_phones)) << c.store;
        for (const auto& [path, mode] : c.modes)
            EXPECT_EQ(
                fmt::format("{:o}", static_cast<unsigned>(fs::status(folder / path).permissions())),
                fmt::format("{:o}", mode))
                << path;
    }
    ::umask(umask_before);
}
