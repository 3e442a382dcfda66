/*
 * Keeps reminders in an SQLite table, shows those that are due and schedules the next one at
 * start-up. Current() creates the desktop service on first use, and that service opens its
 * database only when a call needs it. A row starts as scheduled, becomes delivered in DeliverDue
 * and is removed by the cancel calls. Notification::Start relies on the order of its calls: the
 * permission check delivers what is due before anything is cancelled.
 */
#include "services/NotificationService.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "engine/core/Debug.h"
#include "engine/store/SettingsStore.h"
#include "services/DeviceServices.h"

namespace korvath {

using std::chrono::system_clock;

namespace {
std::unique_ptr<NotificationService>& Slot() {
    static std::unique_ptr<NotificationService> service;
    return service;
}
int64_t ToSeconds(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}
}  // namespace

// The profile's path is read when the service is created, so a later change of profile has no
// effect on it until another service is installed.
NotificationService& NotificationService::Current() {
    auto& s = Slot();
    if (!s) s = DesktopNotificationService::ForCurrentProfile();
    return *s;
}

std::unique_ptr<NotificationService> NotificationService::Install(std::unique_ptr<NotificationService> service) {
    // Storing null is allowed: the next Current() then builds a new desktop service. The caller
    // owns the previous one, and references from Current() die with it.
    auto previous = std::move(Slot());
    Slot() = std::move(service);
    return previous;
}

struct DesktopNotificationService::Db {
    sqlite3* handle = nullptr;
    ~Db() {
        if (handle) sqlite3_close(handle);
    }
};

DesktopNotificationService::DesktopNotificationService(std::string databasePath) : path_(std::move(databasePath)) {}
// Defined here because destroying the unique_ptr needs the complete Db type, which the header only
// declares.
DesktopNotificationService::~DesktopNotificationService() = default;

std::unique_ptr<DesktopNotificationService> DesktopNotificationService::ForCurrentProfile() {
    return std::make_unique<DesktopNotificationService>(engine::Prefs::Current().path());
}

void DesktopNotificationService::EnsureOpen() {
    if (db_) return;
    db_ = std::make_unique<Db>();
    const char* where = path_.empty() ? ":memory:" : path_.c_str();
    if (sqlite3_open(where, &db_->handle) != SQLITE_OK) {
        engine::Debug::LogWarning(
            fmt::format("Reminders cannot use the profile database ({}); they are kept for this session only",
                        db_->handle ? sqlite3_errmsg(db_->handle) : "no memory"));
        // SQLite usually hands out a handle even when opening fails, and it must be closed before
        // the pointer is reused for the in-memory database.
        sqlite3_close(db_->handle);
        db_->handle = nullptr;
        sqlite3_open(":memory:", &db_->handle);
    }
    // The settings store holds the same file open; wait for its writes instead of failing.
    sqlite3_busy_timeout(db_->handle, 2000);
    // AUTOINCREMENT never gives a deleted row's id to a new one, so an old id reads as Unavailable
    // and not as the state of another reminder.
    Exec(
        "CREATE TABLE IF NOT EXISTS reminders (id INTEGER PRIMARY KEY AUTOINCREMENT, channel TEXT NOT NULL, "
        "title TEXT NOT NULL, body TEXT NOT NULL, due INTEGER NOT NULL, status INTEGER NOT NULL)");
}

// A failed statement is only logged and callers carry on. The message is allocated by SQLite and
// must go back through sqlite3_free.
void DesktopNotificationService::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_->handle, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        engine::Debug::LogWarning(fmt::format("Reminder store: {}", error ? error : "unknown error"));
        sqlite3_free(error);
    }
}

std::vector<DesktopNotificationService::Stored> DesktopNotificationService::All() {
    EnsureOpen();
    std::vector<Stored> r;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_->handle, "SELECT id, channel, title, body, due, status FROM reminders ORDER BY id", -1, &st,
                       nullptr);
    // If preparing failed, st is still null: the loop is skipped, finalizing null does nothing,
    // and the result is empty.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        auto text = [&](int c) {
            auto* p = sqlite3_column_text(st, c);
            return std::string(p ? reinterpret_cast<const char*>(p) : "");
        };
        r.push_back({sqlite3_column_int(st, 0), text(1), text(2), text(3), sqlite3_column_int64(st, 4),
                     static_cast<NotificationStatus>(sqlite3_column_int(st, 5))});
    }
    sqlite3_finalize(st);
    return r;
}

int DesktopNotificationService::DeliverDue() {
    EnsureOpen();
    delivered_ = true;
    // The local variable hides the member of the same name, hence this->.
    int64_t now = ToSeconds(this->now());
    int shown = 0;
    // All() returns a copy of the rows, so the updates below do not disturb a running query.
    for (const Stored& s : All()) {
        // A reminder due in this very second counts: at 1000, those due at 900 and 1000 are shown
        // and one at 1001 waits.
        if (s.status != NotificationStatus::Scheduled || s.dueSeconds > now) continue;
        auto& notify = Devices().notify;
        if (!(notify && notify(s.title, s.text))) {
            engine::Debug::Log(fmt::format("Reminder: {} {}", s.title, s.text));
            // The queue holds one text, so when several reminders end up here the last one
            // replaces the others; the log has them all.
            ToastQueue::Show(s.title + " " + s.text, 4.0f);
        }
        sqlite3_stmt* st = nullptr;
        // Status 2 is NotificationStatus::Delivered; without this update the reminder would be
        // shown again at the next start.
        sqlite3_prepare_v2(db_->handle, "UPDATE reminders SET status = 2 WHERE id = ?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, s.id);
        sqlite3_step(st);
        sqlite3_finalize(st);
        ++shown;
    }
    return shown;
}

bool DesktopNotificationService::HasPermission(const std::string&) {
    // The first check delivers what is due, whatever the permission says.
    if (!delivered_) DeliverDue();
    return permissionGranted;
}

void DesktopNotificationService::RequestPermission(const std::string& permission) {
    ++permissionRequests;
    engine::Debug::Log(fmt::format("Reminders need the permission {}; it is a setting on the desktop", permission));
}

void DesktopNotificationService::CancelAllDisplayedNotifications() {
    EnsureOpen();
    Exec("DELETE FROM reminders WHERE status = 2");
}

void DesktopNotificationService::CancelAllNotifications() {
    EnsureOpen();
    Exec("DELETE FROM reminders");
}

void DesktopNotificationService::RegisterChannel(const NotificationChannel& channel) {
    // Channels are kept in memory only, so they must be registered again after each start. A known
    // id is overwritten in place.
    for (auto& c : channels_)
        if (c.id == channel.id) {
            c = channel;
            return;
        }
    channels_.push_back(channel);
}

int DesktopNotificationService::SendNotification(const LocalNotification& n, const std::string& channelId) {
    EnsureOpen();
    sqlite3_stmt* st = nullptr;
    // The literal 1 is NotificationStatus::Scheduled. Icons are not stored, and the channel id is
    // not checked against the registered ones.
    sqlite3_prepare_v2(db_->handle, "INSERT INTO reminders (channel, title, body, due, status) VALUES (?, ?, ?, ?, 1)",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, channelId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, n.title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, n.text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, ToSeconds(n.fireTime));
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        engine::Debug::LogWarning(fmt::format("Reminder store: could not schedule ({})", sqlite3_errmsg(db_->handle)));
        // SQLite numbers these rows from 1, so 0 cannot be mistaken for a reminder.
        return 0;
    }
    return static_cast<int>(sqlite3_last_insert_rowid(db_->handle));
}

NotificationStatus DesktopNotificationService::CheckScheduledNotificationStatus(int id) {
    for (const Stored& s : All())
        if (s.id == id) return s.status;
    return NotificationStatus::Unavailable;
}

void Notification::Start() {
    auto& service = NotificationService::Current();
    if (!service.HasPermission(kPermission)) {
        service.RequestPermission(kPermission);
        return;
    }
    service.CancelAllDisplayedNotifications();
    service.RegisterChannel({kChannelId, kChannelName, kChannelDescription, Importance::Default});
    LocalNotification n;
    n.title = kTitle;
    n.text = kText;
    n.smallIcon = kSmallIcon;
    n.largeIcon = kLargeIcon;
    // Taken from the service's clock, so a replaced now function moves the due time too; 18000
    // seconds are five hours.
    n.fireTime = service.Now() + std::chrono::seconds(kDelaySeconds);
    scheduledId_ = service.SendNotification(n, kChannelId);
    // The first send shows that scheduling works; only then is everything cancelled, including
    // reminders from earlier starts, and a single one sent again. Starts at 10:00 and 12:00 thus
    // leave one reminder, for 17:00. If the first send fails, its id of 0 is not found and older
    // reminders stay.
    if (service.CheckScheduledNotificationStatus(scheduledId_) == NotificationStatus::Scheduled) {
        service.CancelAllNotifications();
        scheduledId_ = service.SendNotification(n, kChannelId);
    }
}

}  // namespace korvath
