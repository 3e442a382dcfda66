/*
 * Keeps one replaceable update service for the whole program and runs the start-up check against
 * it. UpdateManager asks the service, polls a shared flag once per frame until the callback sets
 * it, and starts the update flow only when one is available. The local service answers through a
 * queue that PostUpdate drains.
 */
#include "services/UpdateService.h"

#include <memory>

#include "engine/core/Core.h"

namespace korvath {

namespace {
std::unique_ptr<AppUpdateService>& Slot() {
    static std::unique_ptr<AppUpdateService> service;
    return service;
}

// Runs `fn` at the next frame of the running engine (services answer asynchronously).
class NextFrameCalls final : public engine::Subsystem {
public:
    void PostUpdate(float) override {
        // Taking the list out first leaves a call queued by another call for the next PostUpdate,
        // and the loop does not walk a vector that is growing.
        auto due = std::move(calls_);
        calls_.clear();
        for (auto& f : due) f();
    }
    void SceneUnloaded() override {}
    std::vector<std::function<void()>> calls_;
};

// Without an engine there are no frames to wait for, so the call runs at once, before this
// returns.
void Later(std::function<void()> fn) {
    if (auto* e = engine::Engine::TryGet())
        e->GetSubsystem<NextFrameCalls>().calls_.push_back(std::move(fn));
    else
        fn();
}
}  // namespace

AppUpdateService& AppUpdateService::Current() {
    auto& s = Slot();
    if (!s) s = std::make_unique<LocalUpdateService>();
    return *s;
}

std::unique_ptr<AppUpdateService> AppUpdateService::Install(std::unique_ptr<AppUpdateService> service) {
    auto previous = std::move(Slot());
    Slot() = service ? std::move(service) : std::make_unique<LocalUpdateService>();
    return previous;
}

void LocalUpdateService::GetAppUpdateInfo(std::function<void(bool, const AppUpdateInfo&)> done) {
    Later([done = std::move(done)] {
        AppUpdateInfo info;
        info.availability = UpdateAvailability::UpdateNotAvailable;
        done(true, info);
    });
}

void LocalUpdateService::StartUpdate(const AppUpdateInfo&, const AppUpdateOptions&, std::function<void()> done) {
    // Never reached on the desktop (no update is ever offered); finish at once if asked.
    Later(std::move(done));
}

void UpdateManager::Start() {
    appUpdateManager = &AppUpdateService::Current();
    StartCoroutine(CheckForUpdate());
}

engine::Routine UpdateManager::CheckForUpdate() {
    // Shared with the callback, so a late answer still writes to live memory if this coroutine is
    // gone.
    auto state = std::make_shared<std::pair<bool, std::pair<bool, AppUpdateInfo>>>();
    appUpdateManager->GetAppUpdateInfo([state](bool ok, const AppUpdateInfo& info) {
        state->first = true;
        state->second = {ok, info};
    });
    while (!state->first) co_await engine::NextFrame{};
    auto [ok, info] = state->second;
    if (ok && info.availability == UpdateAvailability::UpdateAvailable) {
        AppUpdateOptions options;
        options.immediate = true;
        options.allowAssetPackDeletion = false;
        co_await StartImmediateUpdate(info, options);
    }
    // Set after the update flow too, since the co_await above waits for it.
    checkDone_ = true;
}

engine::Routine UpdateManager::StartImmediateUpdate(AppUpdateInfo info, AppUpdateOptions options) {
    startedUpdate_ = true;
    auto finished = std::make_shared<bool>(false);
    appUpdateManager->StartUpdate(info, options, [finished] { *finished = true; });
    while (!*finished) co_await engine::NextFrame{};
}

}  // namespace korvath
