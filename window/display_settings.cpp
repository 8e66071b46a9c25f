#include "window/display_settings.h"

void ActiveDisplaySettings::setSettings(const DisplaySettings& settings) {
    if (settings == settings_)
        return;
    settings_ = settings;
    if (listener_) {
        // The listener may replace itself; call a copy.
        const std::function<void()> listener = listener_;
        listener();
    }
}

void ActiveDisplaySettings::setScreenFont(const QByteArray& face, int pointSize) {
    DisplaySettings s = settings_;
    s.fontFace = face;
    s.fontPointSize = pointSize;
    setSettings(s);
}

void ActiveDisplaySettings::setScreenType(const QByteArray& type) {
    DisplaySettings s = settings_;
    s.screenType = type;
    setSettings(s);
}
