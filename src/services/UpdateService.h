#pragma once
// The store's in-app update service, and the component that asks it once per start whether a
// newer version is out and, if so, starts the store's immediate (blocking) update. The desktop
// build's service is local and reports that there is no update; nothing goes to the network.
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace korvath {

/// As the service reports it (its own numbering).
enum class UpdateAvailability {
    Unknown = 0,
    UpdateNotAvailable = 1,
    UpdateAvailable = 2,
    DeveloperTriggeredUpdateInProgress = 3
};

struct AppUpdateInfo {
    UpdateAvailability availability = UpdateAvailability::Unknown;
    int availableVersionCode = 0;
};

struct AppUpdateOptions {
    bool immediate = true;
    bool allowAssetPackDeletion = false;
};

class AppUpdateService {
public:
    virtual ~AppUpdateService() = default;
    /// Asks for the update information; `done(ok, info)` runs once, in a later frame.
    virtual void GetAppUpdateInfo(std::function<void(bool ok, const AppUpdateInfo& info)> done) = 0;
    /// Starts the update flow; `done` runs once it has finished (its result is not examined).
    virtual void StartUpdate(const AppUpdateInfo& info, const AppUpdateOptions& options,
                             std::function<void()> done) = 0;

    /// The current service (the local "no update" one until another is installed).
    static AppUpdateService& Current();
    /// Installs `service` (null: a fresh local one) and returns the previous one.
    static std::unique_ptr<AppUpdateService> Install(std::unique_ptr<AppUpdateService> service);
};

/// The desktop's service: no update is ever available (the package manager updates the game).
class LocalUpdateService final : public AppUpdateService {
public:
    void GetAppUpdateInfo(std::function<void(bool, const AppUpdateInfo&)> done) override;
    void StartUpdate(const AppUpdateInfo& info, const AppUpdateOptions& options, std::function<void()> done) override;
};

class UpdateManager final : public engine::Component {
    KORVATH_COMPONENT(UpdateManager)
public:
    void Start() override;
    /// Whether this start began the update flow.
    bool startedUpdate() const { return startedUpdate_; }
    /// Whether the check has finished (with any outcome).
    bool checkDone() const { return checkDone_; }

private:
    engine::Routine CheckForUpdate();
    engine::Routine StartImmediateUpdate(AppUpdateInfo info, AppUpdateOptions options);
    AppUpdateService* appUpdateManager = nullptr;
    bool startedUpdate_ = false;
    bool checkDone_ = false;
};

}  // namespace korvath
