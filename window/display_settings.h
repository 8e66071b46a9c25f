#pragma once

#include <QByteArray>

#include <functional>

// What the screen is drawn with: the font face and size and the screen type ("S1" the green screen,
// "S2" the windows screen). Loading and saving the configuration, the screen options dialog and
// the font dialog all work on this one value.
struct DisplaySettings {
    QByteArray fontFace = "Lucida Console";
    int fontPointSize = 16;
    QByteArray screenType = "S1";
    friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

// The display settings of the running program, owned by the main window. The view listens and
// redraws when they change; a set that changes nothing tells nobody.
class ActiveDisplaySettings {
public:
    const DisplaySettings& settings() const { return settings_; }

    void setSettings(const DisplaySettings& settings);
    void setScreenFont(const QByteArray& face, int pointSize);
    void setScreenType(const QByteArray& type);

    // One listener: the view that draws the screen.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    DisplaySettings settings_;
    std::function<void()> listener_;
};
