/*
 * Lets a test observe the order in which the engine calls a component's lifecycle methods. Each
 * override hands its own name to one private helper, which appends a line to a journal that
 * several components can share. The helper then runs an optional hook, so a test can act from
 * inside the callback. Tests read the journal back by exact text or by prefix.
 */
#pragma once
// A component that writes every callback it receives into a shared journal.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"

namespace korvath::test {

struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    int Count(const std::string& s) const { return static_cast<int>(std::count(lines.begin(), lines.end(), s)); }
    // Keeps journal order. A search limited to position 0 matches only at the start, so "A." picks
    // "A.Awake" but not "BA.Awake".
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> r;
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) r.push_back(l);
        return r;
    }
};

class Recorder : public engine::Component {
    KORVATH_COMPONENT(Recorder)
public:
    std::shared_ptr<Journal> journal;  // shared: the engine may outlive the test's locals
    std::string id = "R";
    std::function<void(Recorder&, const std::string&)> hook;  // runs inside each callback

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const std::string& what) {
        // The line is written before the hook runs, so callbacks that the hook triggers are
        // journalled after the one that caused them. The hook runs even when no journal is set.
        if (journal) journal->Add(id + "." + what);
        if (hook) hook(*this, what);
    }
};

}  // namespace korvath::test
