// The rate prompt over simulated starts, the update check against a service that reports every
// outcome, and the come-back reminder kept in the profile database across starts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/app/Application.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Slider.h"
#include "korvath/DeploymentConfig.h"
#include "profile/ProfileKeys.h"
#include "services/DeviceServices.h"
#include "services/NotificationService.h"
#include "services/RateMechanics.h"
#include "services/UpdateService.h"

namespace korvath {
namespace {

using namespace engine;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// ---- rate prompt ----

class RatePromptTest : public ::testing::Test {
protected:
    // The preferences live in memory and the platform is Android, where the back key is handled.
    // Opened addresses go into a vector instead of a browser, and the opener returns true as if
    // the page had opened.
    void SetUp() override {
        Prefs::UseInMemory();
        Application::SetPlatform(RuntimePlatform::Android);
        Application::SetUrlOpener([this](const std::string& u) {
            opened.push_back(u);
            return true;
        });
    }
    // The engine goes first, while the platform and the opener its components may use are still in
    // place. The opener captures this fixture, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override {
        engine.reset();
        Application::ResetPlatform();
        Application::SetUrlOpener({});
    }
    // One start of the game (a fresh engine) with the scene that holds the prompt: the
    // component, its panel and the slider.
    RateMechanics* Start(int minUseCount = 2) {
        // The old engine must be gone before the new one is constructed. Assigning the new pointer
        // alone would build the second engine while the first still lives.
        engine.reset();
        engine = std::make_unique<Engine>(EngineOptions{});
        GameObject* root = GameObject::Create("Rate");
        GameObject* panel = GameObject::Create("Panel", root->transform());
        GameObject* bar = GameObject::Create("Bar", panel->transform());
        // A maximum of 5 leaves room for the ratings 3, 4 and 5 that the tests put on the slider.
        slider = bar->AddComponent<Slider>([](Slider& s) { s.SetMaxValue(5); });
        // The panel starts closed, so an open one later can be put down to the prompt.
        panel->SetActive(false);
        // The callback sets the period while the component is being added, before the frame below
        // runs it.
        auto* r = root->AddComponent<RateMechanics>([&](RateMechanics& m) { m.minUseCount = minUseCount; });
        engine->Step();
        return r;
    }
    // The tap is only queued input. The frame after it is what lets the component react, so
    // callers can check the panel and the quit request at once.
    void Back() {
        engine->GetSubsystem<InputSystem>().TapKey(KeyCode::Escape);
        engine->Step();
    }
    bool Quit() const { return engine->quitRequested(); }
    // Find gives null for an inactive object, so a panel that exists but is hidden counts as
    // closed.
    static bool PanelOpen() { return GameObject::Find("Rate/Panel") != nullptr; }
    // Confirms a rating the way the panel does: the slider holds the value and RateOkay reads it
    // from there.
    void Rate(RateMechanics* r, float value) {
        slider->SetValue(value);
        r->RateOkay();
    }
    std::unique_ptr<Engine> engine;
    // Belongs to the current engine's scene, so each Start replaces it and the previous pointer is
    // dead.
    Slider* slider = nullptr;
    std::vector<std::string> opened;
};

TEST_F(RatePromptTest, StartsThatPromptFollowTheCountAndTheRating) {
    struct Case {
        const char* name;
        int rated;     // "Rated"
        float rating;  // "Rate"
        // The use counts, from 0 to 9, at which the back key opens the panel. With a period of 2
        // and no rating it is every second start, beginning with count 1. A rating of 3 stretches
        // that to every third, beginning with count 2, and a rating of 4 ends the prompts.
        std::vector<int> promptingCounts;
    } cases[] = {
        {"no rating yet", 0, 0, {1, 3, 5, 7, 9}},
        {"rated below 4", 1, 3, {2, 5, 8}},
        {"rated 4", 1, 4, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The ten starts of the previous case leave the stored count at 10, and each case has to
        // begin again at 0.
        Prefs::UseInMemory();
        Prefs::SetInt(ProfileKeys::Rated(), k.rated);
        Prefs::SetFloat(ProfileKeys::Rate(), k.rating);
        std::vector<int> prompting;
        for (int count = 0; count <= 9; ++count) {
            RateMechanics* r = Start();
            // The component reports the count as it was before this start, while the stored value
            // already includes it: the first start sees 0 and stores 1.
            ASSERT_EQ(r->useCount(), count);
            ASSERT_EQ(Prefs::GetInt(ProfileKeys::UseCount()), count + 1);
            Back();
            if (PanelOpen()) prompting.push_back(count);
            // The back key has exactly one effect per start, either the prompt or quitting.
            EXPECT_EQ(Quit(), !PanelOpen()) << "a start that does not prompt quits";
        }
        EXPECT_EQ(prompting, k.promptingCounts);
    }
}

TEST_F(RatePromptTest, TheSecondBackKeyAfterThePromptQuits) {
    // A stored count of 1 makes the next start a prompting one, as in the table of the test above.
    Prefs::SetInt(ProfileKeys::UseCount(), 1);
    RateMechanics* r = Start();
    Back();
    ASSERT_TRUE(PanelOpen());
    // Closing the panel with Later must not quit. The count is still the same, so the second back
    // key quits because this start has already prompted, not because the period says so.
    r->Later();
    EXPECT_FALSE(PanelOpen());
    EXPECT_FALSE(Quit());
    Back();
    EXPECT_TRUE(Quit());
}

TEST_F(RatePromptTest, ConfirmStoresTheRatingAndOpensTheStoreFromTheThreshold) {
    std::string page = std::string(deployment::kStoreUrl) + Application::identifier();
    for (float value : {3.0f, 4.0f, 5.0f}) {
        SCOPED_TRACE(value);
        opened.clear();
        RateMechanics* r = Start();
        EXPECT_EQ(r->appUrl(), page);
        // The panel is opened directly, so the ratings do not depend on which of the three starts
        // would prompt.
        r->OpenRatePanel();
        Rate(r, value);
        EXPECT_FALSE(PanelOpen());
        // The fallback of -1 is no possible rating, so a missing entry cannot pass for a stored
        // one.
        EXPECT_FLOAT_EQ(Prefs::GetFloat(ProfileKeys::Rate(), -1), value);
        EXPECT_EQ(Prefs::GetInt(ProfileKeys::Rated()), 1);
        // A rating of 3 is stored but opens nothing. From 4 upwards the store page is opened,
        // exactly once.
        EXPECT_EQ(opened, value >= 4 ? std::vector<std::string>{page} : std::vector<std::string>{});
    }
    // The stored rating is on the slider at the next start.
    Start();
    EXPECT_FLOAT_EQ(slider->value(), 5.0f);
}

TEST_F(RatePromptTest, OffAndroidTheBackKeyIsNotHandledButStartsAreCounted) {
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    // On Android this count would open the panel, so a closed panel here is the platform's doing.
    Prefs::SetInt(ProfileKeys::UseCount(), 1);
    Start();
    Back();
    EXPECT_FALSE(PanelOpen());
    EXPECT_FALSE(Quit());
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::UseCount()), 2);
}

TEST_F(RatePromptTest, APeriodBelowOnePromptsEveryStartInsteadOfDividingByZero) {
    // With a period of 2 the first start, at count 0, does not prompt. With a period of 0 it does.
    RateMechanics* r = Start(0);
    EXPECT_TRUE(r->WouldPrompt());
    Back();
    EXPECT_TRUE(PanelOpen());
}

TEST(PlatformOption, NamesChooseThePlatformTheGameRunsAs) {
    struct Case {
        const char* name;
        bool known;
        RuntimePlatform platform;
    } cases[] = {{"linux", true, RuntimePlatform::LinuxPlayer},
                 {"android", true, RuntimePlatform::Android},
                 {"ios", true, RuntimePlatform::IPhonePlayer},
                 {"windows", true, RuntimePlatform::WindowsPlayer},
                 {"Android", false, {}},
                 {"", false, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // No row of the table expects this value, so a parse that reports success without writing
        // its result is caught.
        RuntimePlatform p = RuntimePlatform::OSXPlayer;
        // Names are matched by case: "android" is known and "Android" is not.
        ASSERT_EQ(Application::ParsePlatform(k.name, p), k.known);
        if (!k.known) continue;
        EXPECT_EQ(p, k.platform);
        Application::SetPlatform(p);
        EXPECT_EQ(Application::platform(), k.platform);
        EXPECT_EQ(Application::isMobilePlatform(), p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer);
    }
    // The platform override is global and would otherwise carry over into later tests.
    Application::ResetPlatform();
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer) << "the build's own";
}

// ---- update check ----

class ScriptedUpdates final : public AppUpdateService {
public:
    // The answer to give. Both fields are read when Answer runs, not when the request arrives, so
    // a test may set them in between.
    bool ok = true;
    UpdateAvailability availability = UpdateAvailability::UpdateNotAvailable;
    int updatesStarted = 0;
    AppUpdateOptions lastOptions;
    // Keeps the request open until the test calls Answer, so the waiting in between can be
    // observed.
    void GetAppUpdateInfo(std::function<void(bool, const AppUpdateInfo&)> done) override {
        pending = [this, done] { done(ok, AppUpdateInfo{availability, 7}); };
    }
    void StartUpdate(const AppUpdateInfo&, const AppUpdateOptions& o, std::function<void()> done) override {
        ++updatesStarted;
        lastOptions = o;
        pending = done;
    }
    // Delivers the open request, if there is one. The callback is moved out and the member cleared
    // before the call, because the callback may lead to StartUpdate, which stores the next request
    // in the same member. Clearing it afterwards would lose that request.
    void Answer() {
        auto p = std::move(pending);
        pending = nullptr;
        if (p) p();
    }
    std::function<void()> pending;
};

TEST(UpdateCheckTest, OnlyAnAvailableUpdateStartsTheImmediateFlow) {
    struct Case {
        // A failed query must not start an update even when the availability beside it says there
        // is one.
        bool ok;
        UpdateAvailability availability;
        bool starts;
    } cases[] = {
        {true, UpdateAvailability::UpdateAvailable, true},
        {false, UpdateAvailability::UpdateAvailable, false},
        {true, UpdateAvailability::UpdateNotAvailable, false},
        {true, UpdateAvailability::Unknown, false},
        {true, UpdateAvailability::DeveloperTriggeredUpdateInProgress, false},
    };
    for (const Case& k : cases) {
        // Packs both inputs into one number for the failure message: availability value 2 with a
        // successful query reads 21.
        SCOPED_TRACE(static_cast<int>(k.availability) * 10 + k.ok);
        Engine engine{EngineOptions{}};
        auto owned = std::make_unique<ScriptedUpdates>();
        // Install takes ownership, so this pointer is good until the service is replaced at the
        // end of the loop body.
        ScriptedUpdates* s = owned.get();
        s->ok = k.ok;
        s->availability = k.availability;
        AppUpdateService::Install(std::move(owned));
        auto* m = GameObject::Create("Updates")->AddComponent<UpdateManager>();
        engine.RunFrames(3);
        EXPECT_FALSE(m->checkDone()) << "waits for the service's answer";
        s->Answer();
        engine.RunFrames(2);
        EXPECT_EQ(s->updatesStarted, k.starts ? 1 : 0);
        EXPECT_EQ(m->startedUpdate(), k.starts);
        if (k.starts) {
            EXPECT_TRUE(s->lastOptions.immediate);
            EXPECT_FALSE(s->lastOptions.allowAssetPackDeletion);
            EXPECT_FALSE(m->checkDone()) << "waits for the update flow";
            // The second answer completes the update flow, since StartUpdate has put its own
            // callback in place of the first.
            s->Answer();
            engine.RunFrames(2);
        }
        EXPECT_TRUE(m->checkDone());
        AppUpdateService::Install(nullptr);
    }
}

TEST(UpdateCheckTest, TheDesktopServiceReportsNoUpdate) {
    Engine engine{EngineOptions{}};
    // With no scripted service installed nobody calls Answer, and the check still has to finish
    // within four frames.
    AppUpdateService::Install(nullptr);
    auto* m = GameObject::Create("Updates")->AddComponent<UpdateManager>();
    engine.RunFrames(4);
    EXPECT_TRUE(m->checkDone());
    EXPECT_FALSE(m->startedUpdate());
}

// ---- reminders ----

class ReminderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so the tests of this fixture do not share a
        // database.
        dir = std::filesystem::temp_directory_path() /
              ("korvath-reminders-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        Devices().notify = nullptr;
        ToastQueue::Clear();
    }
    // The service and then the profile are closed before the directory goes, so the database file
    // is no longer in use when it is deleted.
    void TearDown() override {
        NotificationService::Install(nullptr);
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    // One start of the game: the profile opened, the reminder component started.
    DesktopNotificationService* StartGame(std::chrono::system_clock::time_point now, bool permission = true) {
        NotificationService::Install(nullptr);
        Prefs::Close();
        Prefs::OpenProfile((dir / "profile.db").string());
        auto s = DesktopNotificationService::ForCurrentProfile();
        // The clock is captured by value and stands still, so due times can be compared exactly.
        // Clock and permission must be set before the component runs.
        s->now = [now] { return now; };
        s->permissionGranted = permission;
        auto* raw = s.get();
        NotificationService::Install(std::move(s));
        // The engine ends with this function, but the installed service stays. The returned
        // pointer holds until the next StartGame or TearDown.
        Engine engine{EngineOptions{}};
        GameObject::Create("Reminder")->AddComponent<Notification>();
        engine.Step();
        return raw;
    }
    static int64_t Secs(std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
    }
    std::filesystem::path dir;
};

TEST_F(ReminderTest, TwoStartsWithinAnHourLeaveOneReminderDueFiveHoursAfterTheSecond) {
    auto t0 = std::chrono::system_clock::now();
    StartGame(t0);
    auto* s = StartGame(t0 + minutes(40));
    auto all = s->All();
    ASSERT_EQ(all.size(), 1u);
    // The first reminder was due at t0 + 5:00. The second start replaces it with one at t0 + 5:40
    // instead of adding another.
    EXPECT_EQ(all[0].dueSeconds, Secs(t0 + minutes(40) + hours(5)));
    EXPECT_EQ(all[0].title, "We missed you!");
    EXPECT_EQ(all[0].text, "Lets fight!");
    EXPECT_EQ(all[0].channel, "korvath");
    ASSERT_EQ(s->channels().size(), 1u);
    EXPECT_EQ(s->channels()[0].name, "Default Channel");
    EXPECT_EQ(s->channels()[0].importance, Importance::Default);
}

TEST_F(ReminderTest, WithoutPermissionTheFirstStartOnlyAsks) {
    auto t0 = std::chrono::system_clock::now();
    auto* s = StartGame(t0, false);
    EXPECT_EQ(s->permissionRequests, 1);
    EXPECT_TRUE(s->All().empty());
    s = StartGame(t0 + minutes(1), true);
    EXPECT_EQ(s->All().size(), 1u);
}

TEST_F(ReminderTest, ADueReminderIsShownAtTheNextStartAndReplaced) {
    auto t0 = std::chrono::system_clock::now();
    StartGame(t0);
    std::vector<std::string> shown;
    Devices().notify = [&](const std::string& title, const std::string& text) {
        shown.push_back(title + "|" + text);
        return true;
    };
    // Not due yet: nothing shown.
    StartGame(t0 + hours(4));
    EXPECT_TRUE(shown.empty());
    // The start at 4 hours moved the due time from 5 to 9 hours. This start, at 10 hours, finds it
    // passed, shows it and schedules the next for 15 hours.
    auto* s = StartGame(t0 + hours(4) + hours(6));
    EXPECT_EQ(shown, (std::vector<std::string>{"We missed you!|Lets fight!"}));
    ASSERT_EQ(s->All().size(), 1u);
    EXPECT_EQ(s->All()[0].status, NotificationStatus::Scheduled);
    EXPECT_EQ(s->All()[0].dueSeconds, Secs(t0 + hours(10) + hours(5)));
}

TEST_F(ReminderTest, WithoutDesktopNotificationsTheReminderIsALogLineAndAToast) {
    auto t0 = std::chrono::system_clock::now();
    StartGame(t0);
    // Capturing begins after the first start, so the line found below comes from the second, an
    // hour past the due time.
    LogCapture log;
    StartGame(t0 + hours(6));
    EXPECT_TRUE(log.Contains("Reminder: We missed you! Lets fight!", LogLevel::Info));
    EXPECT_EQ(ToastQueue::text(), "We missed you! Lets fight!");
}

}  // namespace
}  // namespace korvath
