#pragma once

#include "app/backing_store_prefault.h"
#include "app/first_paint_hold.h"
#include "app/startup_options.h"
#include "common/clock.h"
#include "common/event_pump.h"
#include "common/macro_runner.h"
#include "common/user_port.h"
#include "keyboard/key_dispatch.h"
#include "keyboard/key_map.h"
#include "macros/macro_interpreter.h"
#include "refresh/auto_refresh.h"
#include "session/session_boxes.h"
#include "session/terminal_session.h"
#include "window/display_settings.h"
#include "window/hotspots.h"
#include "window/mouse_routing.h"
#include "window/screen_capture.h"
#include "window/selection.h"
#include "window/ui/qt_clipboard.h"

#include <QAction>
#include <QByteArray>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>

#include <memory>
#include <optional>

class TerminalView;
class TerminalMouse;
class QtKeyAdapter;
class Keypad;
class KeyMapDialog;
struct WindowPlacement;
class ConnectDialog;
class ScreenOptionsDialog;
class AboutDialog;
class RefreshDialog;
class HelpWindow;
class MacroMenu;
class RecordMacroCommand;
class QLabel;
class QMenu;

// The main window and composition root: it owns the session, the key map and its dispatch, the
// view and the dialogs, builds the menu and wires them together. The logic lives in the objects it
// owns; its own methods are the menu commands and window events, and they delegate.
class MainWindow : public QMainWindow,
                   private SessionListener,
                   private MacroView,
                   private MacroRunner,
                   private CountdownView {
    Q_OBJECT
public:
    // `arguments`: the command-line parameters without the program name.
    MainWindow(const QStringList& arguments, UserPort& user, EventPump& pump,
               const Clock& clock = SteadyClock::instance(), QWidget* parent = nullptr);
    ~MainWindow() override;

    TerminalSession& session() { return *session_; }
    KeyMap& keyMap() { return keyMap_; }
    KeyDispatch& dispatch() { return *dispatch_; }
    ActiveDisplaySettings& display() { return display_; }
    TerminalView* view() const { return view_; }
    Selection& selection() { return *selection_; }
    Hotspots& hotspots() { return hotspots_; }
    // The keypad and each dialog are made at their first use (building them all was a good part of
    // the start-up, and most sessions open few of them) and live until the end.
    Keypad* keypad();
    KeyMapDialog* keyMapDialog();
    ConnectDialog* connectDialog();
    ScreenOptionsDialog* screenOptions();
    AboutDialog* aboutDialog();
    RefreshDialog* refreshDialog();
    // The profile Help > About names (--profile or --dir).
    void setProfileShown(const QString& name, const QString& folder);
    // --connect-dialog: a start-up without a host opens the connect dialog, as File > Connect does.
    void setConnectDialogAtStart(bool open) { connectDialogAtStart_ = open; }
    AutoRefresh& autoRefresh() { return *refresh_; }
    // Null until Help > Help topics first opens it.
    HelpWindow* help() const { return help_; }
    MacroInterpreter& macros() { return *macros_; }
    // The Macro menu, which is also the list of macro names the dialogs offer.
    MacroMenu* macroMenu() const { return macroMenu_; }
    // Macro > "Record macro...".
    RecordMacroCommand* recording() const { return recording_; }
    MouseRouting& mouseRouting() { return *mouseRouting_; }
    int connectionPort() const { return connectionPort_; }
    QAction* action(const QString& objectName) const;

    bool FirstActivationDone = false;

    // Menu commands and operations, named as the rest of the system knows them.
    void connectClicked();
    void disconnectClicked();
    void saveConfigurationClicked();
    void restoreConfigurationClicked();
    void exitClicked();
    void redrawScreenClicked();
    void repaintScreen();
    void keyboardClicked();
    void screenOptionsClicked();
    void fontClicked();
    void changeTitleClicked();
    void helpTopicsClicked();
    void aboutClicked();
    void readMessageLineClicked();
    void readCursorPositionClicked();
    void selectAllClicked();
    void copyClicked();
    void pasteClicked();
    void captureScreenClicked();
    void clearCaptureFileClicked();
    void hotspotsClicked();
    void sendKeypadKey(const QByteArray& name);
    void autoRefreshClicked();
    // Runs at every activation of the main window (the first one at the first showing).
    void windowActivated();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // SessionListener: what the window shows of the session. Boxes and questions go through
    // sessionBoxes_, which hands these on.
    void captionChanged(const QByteArray& caption) override;
    void keypadCaptionChanged(const QByteArray& caption) override;
    void applicationTitleChanged(const QByteArray& title) override;
    void screenChanged(bool receiving) override;
    void operatorStatusChanged(const QByteArray& status) override;

    // MacroView
    void disableMenuItems() override;
    void enableMenuItems() override;
    void setMacroMenuVisible(bool visible) override;
    void setCancelMacroEnabled(bool enabled) override;
    void setCancelMacroVisible(bool visible) override;
    void setCancelMacroLabel(const QByteArray& caption, int width) override;
    void setCancelAllButton(bool shown) override;
    void focusGrid() override;
    // EXIT: the program ends.
    void closeMainWindow() override { close(); }
    void clearLastKeyDown() override { dispatch_->LastKeyDown = 0; }

    // MacroRunner: the interpreter's, for whoever holds the main window as its macro port.
    void RunMacro(const QByteArray& name) override;

    // CountdownView
    void showCountdown(const QByteArray& text) override;
    void clearCountdown() override;

    void createContents();
    // The connect dialog's host text; nullopt when the user cancelled it.
    std::optional<QByteArray> askForHost();
    // Connects the session to `hostText` on the port of the moment (a new session when
    // `newSession`), asking the user when the text names no host.
    void openSession(QByteArray hostText, bool newSession);
    void firstActivation();
    void releaseFirstPaint();
    void buildMenu();
    void loadConfiguration();
    void applyPlacement(const WindowPlacement& placement);
    void updateEditItems();
    void buildRecording();

    // The start-up command line, read once: its host decides the first frame's hold at the first
    // showing, and the first activation connects to it.
    const CommandLine startup_;
    UserPort& user_;
    EventPump& pump_;
    std::unique_ptr<SessionBoxes> sessionBoxes_;
    std::unique_ptr<TerminalSession> session_;
    std::unique_ptr<MacroInterpreter> macros_;
    KeyMap keyMap_;
    ActiveDisplaySettings display_;
    std::unique_ptr<KeyDispatch> dispatch_;
    std::unique_ptr<AutoRefresh> refresh_;
    std::unique_ptr<Selection> selection_;
    Hotspots hotspots_;
    QtClipboard clipboard_;
    ScreenCapture capture_;
    std::unique_ptr<MouseRouting> mouseRouting_;
    std::unique_ptr<FirstPaintHold> firstPaint_;
    BackingStorePrefault prefault_;
    std::unique_ptr<TerminalMouse> mouse_;

    TerminalView* view_ = nullptr;
    QtKeyAdapter* keyAdapter_ = nullptr;
    QPushButton* cancelMacroButton = nullptr;
    QPushButton* cancelAllButton = nullptr;

    Keypad* keypad_ = nullptr;
    std::optional<QString> keypadCaption_; // the last connection's, for a keypad made later
    QLabel* operatorStatusRow_ = nullptr;  // the 5250 status below the grid, made when first needed
    KeyMapDialog* keyMapDialog_ = nullptr;
    ConnectDialog* connectDialog_ = nullptr;
    ScreenOptionsDialog* screenOptionsDialog_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
    RefreshDialog* refreshDialog_ = nullptr;
    HelpWindow* help_ = nullptr;
    std::optional<std::pair<QString, QString>> profileShown_;

    QMenu* macroPopup = nullptr;
    MacroMenu* macroMenu_ = nullptr;
    RecordMacroCommand* recording_ = nullptr;
    bool macroMenuEmptiedAtClose_ = false;
    bool connectDialogAtStart_ = false;
    bool activationSeen_ = false;
    // The port for connections made now: the command line's for the start-up one, 0 (the host's
    // default) again from the next activation of the window on.
    int connectionPort_ = 0;
};
