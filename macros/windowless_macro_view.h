#pragma once

#include "macros/macro_interpreter.h"

#include <functional>

// The macro view of a run without a window (the unattended runner, benchmarks, fuzzing, tests):
// there are no menus or Cancel buttons to show. EXIT, which closes the main window, calls
// `onClose` when there is one.
class WindowlessMacroView : public MacroView {
public:
    void disableMenuItems() override {}
    void enableMenuItems() override {}
    void setMacroMenuVisible(bool) override {}
    void setCancelMacroEnabled(bool) override {}
    void setCancelMacroVisible(bool) override {}
    void setCancelMacroLabel(const QByteArray&, int) override {}
    void setCancelAllButton(bool) override {}
    void focusGrid() override {}
    void clearLastKeyDown() override {}
    void closeMainWindow() override {
        if (onClose)
            onClose();
    }

    std::function<void()> onClose;
};
