#pragma once

#include <QObject>

// Asks the window manager, through the Motif hints (_MOTIF_WM_HINTS) that window managers honour,
// to offer only moving and closing for every fixed dialog and box of the program: the toolkit's
// own hints allow resizing, and window managers such as openbox then offer minimise, maximise and
// fullscreen for a dialog of a fixed size. A fixed dialog is a dialog window that asks for no
// minimise or maximise button. Installed on the application; the hints are written when the
// native window is made and again at every showing, before the window is mapped.
class FixedDialogHints : public QObject {
    Q_OBJECT
public:
    explicit FixedDialogHints(QObject* parent = nullptr);

    // The five words of the property: flags, functions, decorations, input mode, status.
    static constexpr quint32 FlagFunctions = 1, FlagDecorations = 2;
    static constexpr quint32 FunctionMove = 4, FunctionClose = 32;
    static constexpr quint32 DecorationBorder = 2, DecorationTitle = 8, DecorationMenu = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
