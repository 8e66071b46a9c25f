#pragma once

#include <QByteArray>

// Starts a macro by name. The keyboard ("@" bindings), the command line, the Macro menu and auto
// refresh call it; the macro subsystem implements it. It returns when the macro has ended, and
// lets every pending event run while it runs, so callers must expect re-entry.
class MacroRunner {
public:
    virtual ~MacroRunner() = default;
    virtual void RunMacro(const QByteArray& name) = 0;
};
