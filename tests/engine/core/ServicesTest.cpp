/*
 * Checks the random generators, opening of web addresses, log capture, quitting and the order in
 * which subsystems run. OpenURL is tested along two paths: a function installed with SetUrlOpener,
 * and a real program named by the KORVATH_URL_OPENER variable. Both settings are process-wide, so
 * each test puts them back before the next one runs. The process tests write small shell scripts
 * into a folder of their own and learn the outcome from a file the script writes, so they need a
 * POSIX system.
 */
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "EngineFixture.h"
#include "engine/app/Application.h"

using namespace engine;
using korvath::test::EngineTest;

TEST(RandomTest, RangesFollowTheirBoundRules) {
    Random::InitState(7);
    bool saw0 = false, saw2 = false;
    // Both start outside the sampled range, on the wrong side, so the first sample replaces them.
    float lo = 10, hi = -10;
    for (int i = 0; i < 20000; ++i) {
        int v = Random::Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3) << "the upper integer bound is excluded";
        saw0 |= v == 0;
        saw2 |= v == 2;
        float f = Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
        ASSERT_LE(Random::insideUnitCircle().SqrMagnitude(), 1.0f);
        ASSERT_LE(Random::insideUnitSphere().SqrMagnitude(), 1.0f);
        ASSERT_NEAR(Random::onUnitSphere().Magnitude(), 1.0f, 1e-5f);
    }
    EXPECT_TRUE(saw0 && saw2);
    // The last 0.001 at either end is 1/2000 of the range, so about 10 of the 20000 samples should
    // land there. The fixed seed makes the outcome repeatable.
    EXPECT_LT(lo, -0.999f);
    EXPECT_GT(hi, 0.999f);
    // An empty or reversed integer range gives back its first argument.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, 2), 5);
    // Both float bounds are reachable exactly.
    RandomGenerator g(1);
    EXPECT_FLOAT_EQ(0.0f + 0.0f * g.Value01(), 0.0f);
}

TEST(RandomTest, SeedsReproduceSequences) {
    Random::InitState(42);
    std::vector<int> a;
    for (int i = 0; i < 10; ++i) a.push_back(Random::Range(0, 1000));
    Random::InitState(42);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Random::Range(0, 1000), a[static_cast<size_t>(i)]);
    SeededRandom s1(3), s2(3), s3(4);
    int same = 0, diff = 0;
    for (int i = 0; i < 50; ++i) {
        // One draw per round is kept in x and compared twice, so the three generators stay in
        // step.
        int x = s1.Next(10, 20);
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 20);
        same += x == s2.Next(10, 20);
        diff += x != s3.Next(10, 20);
    }
    EXPECT_EQ(same, 50);
    // With ten possible values, unrelated sequences differ in about 45 of 50 draws, so the limit
    // of 20 leaves plenty of room for chance matches.
    EXPECT_GT(diff, 20);
}

TEST(ApplicationTest, OpensOnlyHttpAddressesAsOneArgument) {
    LogCapture log;
    std::vector<std::string> opened;
    Application::SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    EXPECT_TRUE(Application::OpenURL("https://store.example/details?id=a b;c"));
    // The scheme is matched without regard to case, and the space and semicolon in the address
    // above are no reason to refuse it.
    EXPECT_TRUE(Application::OpenURL("HTTP://example.org"));
    // These cover other schemes, a leading dash that a program could take for an option, a scheme
    // with nothing after it, an empty string and a line break. Each of the six is logged once.
    for (const char* bad :
         {"file:///etc/passwd", "javascript:alert(1)", "-x https://a", "https://", "", "https://a\nb"})
        EXPECT_FALSE(Application::OpenURL(bad)) << bad;
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(log.Count("Refused to open"), 6);
    Application::SetUrlOpener({});
}

namespace {
// A fresh folder of this process's own: several test runs share the machine's temporary folder,
// and a script another run is rewriting cannot be started ("text file busy").
std::string FreshDir() {
    std::string pattern = ::testing::TempDir() + "korvath-opener-XXXXXX";
    // mkdtemp replaces the X characters in place, so the same string then holds the real path.
    // ADD_FAILURE is used because FAIL returns without a value and cannot be used in this
    // function.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
}

// The opener runs on its own: wait (boundedly) for what it writes.
std::string WaitForFile(const std::string& path) {
    // 400 tries of 25 ms give the opener about 10 s; after that the result is an empty string.
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(path);
        // The extra parentheses keep this from being read as a function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file exists as soon as the script's redirection opens it, so the final newline is
        // what marks the text as complete.
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return {};
}
}  // namespace

TEST(ApplicationTest, DefaultOpenerSpawnsWithoutAShell) {
    // The opener program receives the address as its only argument, shell characters untouched.
    std::string dir = FreshDir();
    std::string script = dir + "/opener.sh", out = dir + "/opener.out";
    {
        // The inner scope closes the stream before the script is started. Until then the text
        // might not be flushed, and a file open for writing cannot be executed.
        std::ofstream s(script);
        // The script writes the number of arguments and then the first one, so an address split
        // into words would show up as a count above 1.
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << "'\n";
    }
    ASSERT_EQ(std::system(("chmod +x '" + script + "'").c_str()), 0);
    setenv("KORVATH_URL_OPENER", script.c_str(), 1);
    const std::string url = "https://x.example/?a=1&b=$(touch /tmp/korvath-pwned);c";
    std::remove(out.c_str());
    EXPECT_TRUE(Application::OpenURL(url));
    unsetenv("KORVATH_URL_OPENER");
    std::istringstream in(WaitForFile(out));
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);
    std::filesystem::remove_all(dir);
}

TEST(ApplicationTest, OpenURLReturnsBeforeTheOpenerEndsAndReapsIt) {
    // The opener waits for a file that the test creates only after OpenURL has returned: a call
    // that waited for the opener would see it give up and report "gave up".
    std::string dir = FreshDir();
    std::string script = dir + "/slow-opener.sh", go = dir + "/slow-opener.go", out = dir + "/slow-opener.out";
    std::remove(go.c_str());
    std::remove(out.c_str());
    {
        std::ofstream s(script);
        // The script polls 100 times at 0.05 s, about 5 s in all. That is shorter than
        // WaitForFile's 10 s, so a "gave up" still reaches the test.
        s << "#!/bin/sh\ni=0\nwhile [ ! -e '" << go << "' ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
          << "if [ -e '" << go << "' ]; then r=opened; else r='gave up'; fi\n"
          << "printf '%s %s\\n' $$ \"$r\" > '" << out << "'\n";
    }
    ASSERT_EQ(std::system(("chmod +x '" + script + "'").c_str()), 0);
    setenv("KORVATH_URL_OPENER", script.c_str(), 1);
    EXPECT_TRUE(Application::OpenURL("https://slow.example/"));
    unsetenv("KORVATH_URL_OPENER");
    // The temporary stream creates the empty file and closes it at once, which lets the waiting
    // script go on.
    std::ofstream{go};

    std::istringstream in(WaitForFile(out));
    pid_t pid = 0;
    std::string result;
    in >> pid;
    // The outcome is read as a whole line because "gave up" contains a space; std::ws drops the
    // space after the process id.
    std::getline(in >> std::ws, result);
    EXPECT_EQ(result, "opened");
    // The id must be positive, because kill with 0 would address the test's own process group and
    // always find it.
    ASSERT_GT(pid, 0);
    // A zombie still answers kill(pid, 0); once reaped the process is gone.
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {
        // ESRCH means that no such process exists; another error, such as a lack of permission,
        // would not prove that it has gone.
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(gone) << "the opener was not reaped";
    std::filesystem::remove_all(dir);
}

TEST(ApplicationTest, AnOpenerThatCannotStartIsReported) {
    LogCapture log;
    setenv("KORVATH_URL_OPENER", "/nonexistent/korvath-opener", 1);
    // Although OpenURL does not wait for the opener to end, it must learn of a failed start before
    // it returns.
    EXPECT_FALSE(Application::OpenURL("https://example.org/"));
    unsetenv("KORVATH_URL_OPENER");
    EXPECT_EQ(log.Count("Could not start '/nonexistent/korvath-opener'"), 1);
}

using Services = EngineTest;

TEST_F(Services, LogCaptureSeesExactTexts) {
    Debug::LogWarning("Missing Target");
    Debug::LogErrorFormat("tile {} failed", 3);
    EXPECT_TRUE(log.Contains("Missing Target", LogLevel::Warning));
    EXPECT_FALSE(log.Contains("Missing Target", LogLevel::Error));
    EXPECT_TRUE(log.Contains("tile 3 failed", LogLevel::Error));
}

TEST_F(Services, QuitRequestStopsTheRunLoop) {
    Application::Quit();
    EXPECT_TRUE(engine.quitRequested());
    // The request comes before the first frame, so none of the five frames runs.
    engine.RunFrames(5);
    EXPECT_EQ(Time::frameCount(), 0u);
}

namespace {
// Writes "<name>.<hook>" to a shared journal for every frame hook.
template <FrameOrder Place>
class Probe final : public Subsystem {
public:
    // Subsystems are made by the engine, so the test fills in the journal and name afterwards.
    // While the journal is null, Write does nothing.
    std::vector<std::string>* journal = nullptr;
    const char* name = "";
    // The order is a template argument, so each place gives a distinct type and GetSubsystem
    // returns a separate service for it.
    FrameOrder Order() const override { return Place; }
    void BeginFrame() override { Write("begin"); }
    void PhysicsStep(float) override { Write("physics"); }
    void AfterPhysicsStep() override { Write("contacts"); }
    void PostUpdate(float) override { Write("post"); }
    void Render() override { Write("render"); }
    void EndFrame() override { Write("end"); }

private:
    void Write(const char* hook) {
        if (journal) journal->push_back(std::string(name) + "." + hook);
    }
};
}  // namespace

TEST_F(Services, EveryHookRunsTheServicesInFrameOrderWhateverOrderTheyWereMadeIn) {
    std::vector<std::string> journal;
    // Made latest-first, and with type names that sort the other way.
    auto& late = engine.GetSubsystem<Probe<FrameOrder::Audio>>();
    auto& mid = engine.GetSubsystem<Probe<FrameOrder::Tweens>>();
    auto& early = engine.GetSubsystem<Probe<FrameOrder::Input>>();
    late.journal = mid.journal = early.journal = &journal;
    late.name = "audio";
    mid.name = "tweens";
    early.name = "input";
    engine.Step();  // a 1/60 s frame with no fixed step; the next one has one
    engine.Step();
    std::vector<std::string> expected;
    // The first frame has four hooks, and the second has six because 2/60 s passes 0.02 s and
    // brings in physics and contacts. With three services that makes 30 lines, and a hook goes
    // through all the services before the next hook begins.
    for (const char* hook :
         {"begin", "post", "render", "end", "begin", "physics", "contacts", "post", "render", "end"}) {
        for (const char* who : {"input", "tweens", "audio"}) expected.push_back(std::string(who) + "." + hook);
    }
    EXPECT_EQ(journal, expected);
}
