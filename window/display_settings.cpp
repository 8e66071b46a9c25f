#include "window/display_settings.h"

void DisplayModel::setSettings(const DisplaySettings& settings) {
    if (settings == settings_)
        return;
    settings_ = settings;
    if (listener_) {
        // The listener may replace itself; call a copy.
        const std::function<void()> listener = listener_;
        listener();
    }
}

void DisplayModel::setScreenFont(const QByteArray& face, int pointSize) {
    DisplaySettings s = settings_;
    s.fontFace = face;
    s.fontPointSize = pointSize;
    setSettings(s);
}

void DisplayModel::setScreenType(const QByteArray& type) {
    DisplaySettings s = settings_;
    s.screenType = type;
    setSettings(s);
}
