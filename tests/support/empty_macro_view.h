#pragma once

#include "macros/macro_interpreter.h"

#include <functional>

// A macro view with nothing to show, for the runs that have no window (benchmarks, fuzzing).
// EXIT, which closes the main window, calls `onClose` when there is one.
class EmptyMacroView : public MacroView {
public:
    void disableMenuItems() override {}
    void enableMenuItems() override {}
    void setMacroMenuVisible(bool) override {}
    void setCancelMacroEnabled(bool) override {}
    void setCancelMacroVisible(bool) override {}
    void setCancelMacroLabel(const QByteArray&, int) override {}
    void setCancelAllButton(bool) override {}
    void focusGrid() override {}
    void closeMainWindow() override {
        if (onClose)
            onClose();
    }

    std::function<void()> onClose;
};
