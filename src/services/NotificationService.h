#pragma once
// Local reminders: the platform's notification service, the desktop's own (reminders kept in
// the profile database and shown at the next start when due), and the start-up component that
// keeps exactly one come-back reminder scheduled five hours after the latest start.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace korvath {

/// The service's numbering.
enum class NotificationStatus { Unavailable = -1, Unknown = 0, Scheduled = 1, Delivered = 2 };
enum class Importance { None = 0, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
    std::string id, name, description;
    Importance importance = Importance::Default;
};

struct LocalNotification {
    std::string title, text, smallIcon, largeIcon;
    /// When it is due (the device's clock).
    std::chrono::system_clock::time_point fireTime;
};

class NotificationService {
public:
    virtual ~NotificationService() = default;
    virtual bool HasPermission(const std::string& permission) = 0;
    /// Asks the user; the answer applies from a later start on.
    virtual void RequestPermission(const std::string& permission) = 0;
    /// Dismisses the reminders on display (delivered ones).
    virtual void CancelAllDisplayedNotifications() = 0;
    /// Cancels every reminder, scheduled or displayed.
    virtual void CancelAllNotifications() = 0;
    /// Registers a channel (again: updates it).
    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    /// Schedules `n` on `channelId`; returns its identifier.
    virtual int SendNotification(const LocalNotification& n, const std::string& channelId) = 0;
    virtual NotificationStatus CheckScheduledNotificationStatus(int id) = 0;
    /// The device's clock.
    virtual std::chrono::system_clock::time_point Now() { return std::chrono::system_clock::now(); }

    /// The current service (the desktop one on the current profile until another is installed).
    static NotificationService& Current();
    /// Installs `service` (null: a fresh desktop one) and returns the previous one.
    static std::unique_ptr<NotificationService> Install(std::unique_ptr<NotificationService> service);
};

/// The desktop's service. Reminders live in a table of the profile database (beside the settings,
/// so they survive the process); at the first call after a start, those that are due are shown
/// (a desktop notification where the system offers one, otherwise a log line and an in-game toast)
/// and count as delivered. An in-memory profile keeps them for the session only.
class DesktopNotificationService final : public NotificationService {
public:
    struct Stored {
        int id;
        std::string channel, title, text;
        int64_t dueSeconds;  // since the Unix epoch
        NotificationStatus status;
    };

    /// `databasePath` empty: the reminders live in memory only.
    explicit DesktopNotificationService(std::string databasePath);
    ~DesktopNotificationService() override;
    /// On the current profile's database (engine::Prefs).
    static std::unique_ptr<DesktopNotificationService> ForCurrentProfile();

    /// Granted by default on the desktop; a setting the player (or a test) can change.
    bool permissionGranted = true;
    /// Permission requests made (each one logged).
    int permissionRequests = 0;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

    bool HasPermission(const std::string& permission) override;
    void RequestPermission(const std::string& permission) override;
    void CancelAllDisplayedNotifications() override;
    void CancelAllNotifications() override;
    void RegisterChannel(const NotificationChannel& channel) override;
    int SendNotification(const LocalNotification& n, const std::string& channelId) override;
    NotificationStatus CheckScheduledNotificationStatus(int id) override;
    std::chrono::system_clock::time_point Now() override { return now(); }

    /// Shows the reminders that are due now; returns how many. Runs by itself at the first call.
    int DeliverDue();
    /// Every reminder kept, in the order scheduled.
    std::vector<Stored> All();
    std::vector<NotificationChannel> channels() const { return channels_; }

private:
    void EnsureOpen();
    void Exec(const char* sql);
    struct Db;
    std::unique_ptr<Db> db_;
    std::string path_;
    bool delivered_ = false;
    std::vector<NotificationChannel> channels_;
};

/// Keeps one come-back reminder scheduled, five hours after the latest start.
class Notification final : public engine::Component {
    KORVATH_COMPONENT(Notification)
public:
    static constexpr const char* kPermission = "android.permission.POST_NOTIFICATIONS";
    static constexpr const char* kChannelId = "korvath";
    static constexpr const char* kChannelName = "Default Channel";
    static constexpr const char* kChannelDescription = "Korvath";
    static constexpr const char* kTitle = "We missed you!";
    static constexpr const char* kText = "Lets fight!";
    static constexpr const char* kSmallIcon = "icon_0";
    static constexpr const char* kLargeIcon = "icon_1";
    static constexpr int kDelaySeconds = 18000;

    void Start() override;
    /// The identifier of the reminder scheduled last by this start, or 0.
    int scheduledId() const { return scheduledId_; }

private:
    int scheduledId_ = 0;
};

}  // namespace korvath
