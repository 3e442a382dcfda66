/*
 * Shows the terrain update's progress on a slider and a label, and hides the canvas once a
 * finished pass has stood long enough. OnEnable finds the widgets and starts the timer; Update
 * then polls Landweave every frame, so nothing has to notify the panel. Both use unscaled time, so
 * the time scale does not stretch the wait.
 */
#include "terrain/demo/ProgressBar.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "terrain/Landweave.h"

namespace Tarnwell {

char ProgressBar::DecimalSeparator() {
    static const char separator = [] {
        // The user's numeric locale, without changing the process's own (the C locale that the
        // rest of the program formats and parses in).
        try {
            const std::locale user("");
            return std::use_facet<std::numpunct<char>>(user).decimal_point();
        } catch (...) {
            return '.';
        }
    }();
    return separator;
}

std::string ProgressBar::FormatProgress(float percent, float seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f%% (%.2f s)", static_cast<double>(percent), static_cast<double>(seconds));
    std::string s = buf;
    const char sep = DecimalSeparator();
    // The number format puts the only dots in the text, so replacing each one is enough: with a
    // comma, "42% (3.14 s)" becomes "42% (3,14 s)".
    if (sep != '.')
        for (char& c : s)
            if (c == '.') c = sep;
    return s;
}

void ProgressBar::OnEnable() {
    if (!progressBar) progressBar = GetComponentInChildren<engine::Slider>(true);
    if (!progressText) progressText = GetComponentInChildren<engine::Text>(true);
    if (progressBar) {
        progressBar->SetMinValue(0.0f);
        progressBar->SetMaxValue(100.0f);
    }
    canvas = GetComponent<engine::Canvas>();
    prevTime = engine::Time::unscaledTime();
}

void ProgressBar::Update() {
    const float p = Landweave::GetUpdateStatusPercentage();
    float shown = p;
    if (progressBar) {
        progressBar->SetValue(p);
        shown = progressBar->value();
    }
    if (progressText) progressText->text = FormatProgress(shown, Landweave::GetStopwatchElapsedSeconds());
    const float now = engine::Time::unscaledTime();
    if (p < 100.0f) {
        // Refreshed while a pass runs, so the wait counts from the last frame below 100: at 12 s
        // with fadeOutTime 5, hiding comes after 17 s.
        prevTime = now;
        if (canvas) canvas->SetEnabled(true);
    } else if (now - prevTime > fadeOutTime) {
        // Only the canvas is switched off; this component keeps updating and can show it again.
        if (canvas) canvas->SetEnabled(false);
    }
}

}  // namespace Tarnwell
