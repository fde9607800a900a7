// The application object's life: run and quit with its observers, ending signals and exit(),
// re-open, refreshing all windows, application-wide values and opening a web address.
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "../../core/tests/test_support.hpp"
#include "app_test_support.hpp"
#include "browser.hpp"
#include "paint.hpp"
#include "testing.hpp"
#include "window.hpp"

namespace {

using namespace std::chrono_literals;

TEST(AppLife, QuitRunsTheObserversOnceThenRunReturns) {
    enum class From { Launch, OtherThread, BeforeRun, Loop };
    for (auto from : {From::Launch, From::OtherThread, From::BeforeRun, From::Loop}) {
        kit_test::TestApp test;
        auto& app = test.app;
        std::vector<std::string> seen;
        auto a = app.on_quit([&](kit::App&) { seen.emplace_back("a"); });
        auto b = app.on_quit([&](kit::App&) { seen.emplace_back("b"); });
        auto c = app.on_quit([&](kit::App&) { seen.emplace_back("c"); });
        b.reset();
        std::thread other;
        int passes = 0;
        if (from == From::BeforeRun) app.quit();
        auto code = app.run([&](kit::App& app) {
            switch (from) {
            case From::Launch: app.quit(); break;
            case From::OtherThread: other = std::thread([&app] { app.quit(); }); break;
            case From::BeforeRun: break;
            case From::Loop:
                app.spawn_loop(5ms, [&](kit::App& app) {
                    if (++passes == 2) app.quit();
                });
                break;
            }
        });
        if (other.joinable()) other.join();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"})) << static_cast<int>(from);
        app.quit();  // a second quit runs no observer again
        EXPECT_EQ(seen.size(), 2u);
    }
}

// A log-out, Ctrl+C or a closed terminal quits as `quit` does; a signal the program was started
// to ignore (nohup) stays ignored. The earlier actions come back with the App.
TEST(AppLife, EndingSignalsQuitAsQuitDoes) {
    struct Case {
        int signal;
        bool ignored_at_start;
    };
    for (const Case& c :
         {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGHUP, true}}) {
        SCOPED_TRACE(::sigabbrev_np(c.signal) + std::string(c.ignored_at_start ? ", ignored" : ""));
        auto inherited = ::signal(c.signal, c.ignored_at_start ? SIG_IGN : SIG_DFL);
        int observed = 0, passes = 0;
        {
            kit_test::TestApp test;
            test.app.quit_on_termination();
            auto hook = test.app.on_quit([&](kit::App&) { ++observed; });
            auto code = test.app.run([&](kit::App& app) {
                ::raise(c.signal);
                // Only an ignored signal leaves the loop running for these passes.
                app.spawn_loop(5ms, [&](kit::App& app) {
                    if (++passes == 40) app.quit();
                });
            });
            EXPECT_EQ(code, 0);
            EXPECT_EQ(observed, 1);
            EXPECT_EQ(passes >= 40, c.ignored_at_start) << passes;
        }
        EXPECT_EQ(::signal(c.signal, inherited), c.ignored_at_start ? SIG_IGN : SIG_DFL);
    }
}

// Only a lost display runs the quit steps inside exit() (the whole-program tests lose one): any
// other exit() on the UI thread ends the program without them.
TEST(AppLifeDeathTest, APlainExitOnTheUiThreadRunsNoQuitStep) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit_test::TestApp test;
            test.app.quit_on_termination();
            auto hook = test.app.on_quit([](kit::App&) { std::_Exit(7); });
            test.app.run([](kit::App&) { std::exit(3); });
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(AppLife, ClosingTheLastWindowDoesNotQuit) {
    kit_test::TestApp test;
    bool reopened = false;
    test.app.on_reopen([&](kit::App&) { reopened = true; });
    auto code = test.app.run([&](kit::App& app) {
        auto* window = new QWidget();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        app.post([window](kit::App&) { window->close(); });
        app.spawn_loop(20ms, [](kit::App& app) {
            app.reopen();
            app.quit();
        });
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(reopened);
}

// What the App's windows keep for their frames goes with the last of them, as when the program
// is closed to its tray; a window opened later draws with caches of its own.
TEST(AppLife, TheLastWindowToCloseLetsTheDrawingCachesGo) {
    kit::testing::ensure_qt();
    kit::App app;
    auto view = std::make_shared<kit::testing::FnView>([](kit::Window&, kit::App&) {
        return kit::div()
            .p(kit::px(8))
            .rounded(kit::px(10))
            .border_1()
            .border_color(kit::rgb(0x3b4252))
            .bg(kit::rgb(0x1e2230))
            .child(kit::icon("wifi").size(kit::px(18)))
            .child(kit::text("Pair a phone"));
    });
    test_support::TempDir pictures;
    auto open = [&] {
        auto window = kit::Window::open(
            app, {.width = 300, .height = 200, .centered = false, .show = false}, view);
        EXPECT_TRUE(window.has_value());
        (*window)->render_now();
        EXPECT_TRUE((*window)->save_png(pictures / "frame.png"));  // painted, as when shown
        return *window;
    };
    auto first = open(), second = open();
    std::weak_ptr<kit::Drawing> caches = kit::drawing(app);
    ASSERT_GT(caches.lock()->painter.picture_renders(), 0u);
    first->close();
    kit::testing::release_closed_windows();
    EXPECT_FALSE(caches.expired()) << "a window is still open";
    second->close();
    kit::testing::release_closed_windows();
    EXPECT_TRUE(caches.expired());
    auto later = open();
    EXPECT_EQ(later->icon_renders(), 1u);
}

TEST(AppLife, RefreshReachesEveryRegisteredWindow) {
    kit::App app;
    std::vector<std::string> seen;
    kit::Subscription second;
    auto first = app.on_refresh_windows([&](kit::App&) {
        seen.emplace_back("first");
        second.reset();  // a window closed by another's refresh is not refreshed any more
    });
    second = app.on_refresh_windows([&](kit::App&) { seen.emplace_back("second"); });
    auto third = app.on_refresh_windows([&](kit::App&) { seen.emplace_back("third"); });
    app.refresh_windows();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third"}));
    seen.clear();
    first.reset();
    app.refresh_windows();
    EXPECT_EQ(seen, (std::vector<std::string>{"third"}));
}

TEST(AppLife, GlobalsGoBeforeTheQtApplication) {
    struct Holder {
        std::shared_ptr<QWidget> window = std::make_shared<QWidget>();
        kit::Timer timer;
    };
    kit_test::TestApp test;
    auto& holder = test.app.set_global(Holder{});
    holder.window->show();
    holder.timer = kit::Timer(test.app);
    holder.timer.start(10s, [] {});
    EXPECT_TRUE(test.app.has_global<Holder>());
    // Destroying the App must neither crash nor leak a live widget past QApplication.
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(OpenUrl, OnlyWebAddressesReachTheBrowser) {
    kit_test::TestApp test;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://pocketglass.example/news?id=3", true},
        {"http://pocketglass.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/relative/path", false},
        {"https://", false},
        {"https://bad host/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        catcher.opened.clear();
        auto result = kit::open_url(c.url);
        EXPECT_EQ(result.has_value(), c.opened) << c.url;
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1u : 0u) << c.url;
    }
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

}  // namespace

#include "app_life_test.moc"
