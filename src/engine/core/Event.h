#pragma once
// A list of listeners called in the order added. Adding or removing listeners during a call is
// safe: a listener added during a call is first called by the next Invoke; one removed during a
// call is not called again, even later in the same call.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = uint64_t;

    Id AddListener(Listener l) {
        Id id = nextId_++;
        listeners_.push_back(std::make_shared<Entry>(Entry{id, std::move(l), true}));
        return id;
    }
    void RemoveListener(Id id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if ((*it)->id == id) {
                (*it)->live = false;
                listeners_.erase(it);
                return;
            }
    }
    void RemoveAllListeners() {
        for (auto& e : listeners_) e->live = false;
        listeners_.clear();
    }
    int ListenerCount() const { return static_cast<int>(listeners_.size()); }
    void Invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& e : snapshot)
            if (e->live && e->fn) e->fn(args...);
    }

    Event() = default;
    // Copying an event (with its component) copies the listener list.
    Event(const Event& o) : nextId_(o.nextId_) {
        for (auto& e : o.listeners_) listeners_.push_back(std::make_shared<Entry>(*e));
    }
    Event& operator=(const Event& o) {
        if (this != &o) {
            RemoveAllListeners();
            nextId_ = o.nextId_;
            for (auto& e : o.listeners_) listeners_.push_back(std::make_shared<Entry>(*e));
        }
        return *this;
    }

private:
    struct Entry {
        Id id;
        Listener fn;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> listeners_;
    Id nextId_ = 1;
};

}  // namespace engine
