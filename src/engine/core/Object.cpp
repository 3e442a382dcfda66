/*
 * Gives each object, copies included, its own id and life token, and keeps a per-thread chain of
 * recorders that note the addresses of copy-constructed handles.
 */
#include "engine/core/Object.h"

#include <algorithm>

namespace engine {

namespace {
uint64_t gNextId = 1;
thread_local CloneRecorder* gRecorder = nullptr;
}  // namespace

Object::Object() : life_(std::make_shared<LifeToken>()), id_(gNextId++) {}
Object::Object(const Object&) : Object() {}
Object::~Object() { life_->alive = false; }

CloneRecorder::CloneRecorder() : previous_(gRecorder) {
    recorded_.reserve(64);
    gRecorder = this;
}
CloneRecorder::~CloneRecorder() { gRecorder = previous_; }

void CloneRecorder::Record(RefBase* r) {
    if (gRecorder) gRecorder->recorded_.push_back(r);
}

void CloneRecorder::Forget(RefBase* r) {
    if (!gRecorder) return;
    auto& v = gRecorder->recorded_;
    // Temporaries die soon after they are made, so search from the back.
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (*it == r) {
            // A reverse iterator's base() is one past its element, so next(it).base() is the
            // forward iterator to the match itself.
            v.erase(std::next(it).base());
            return;
        }
}

}  // namespace engine
