#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "common/macro_runner.h"
#include "common/user_port.h"
#include "keyboard/key_dispatch.h"
#include "keyboard/key_map.h"
#include "macros/macro_interpreter.h"
#include "session/terminal_session.h"

#include <QAction>
#include <QByteArray>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <memory>

class TerminalView;
class QtKeyAdapter;
class TKeyPad;
class TConnectForm;
class Tdspopt;
class TLicForm;
class HelpWindow;
class MacroMenu;
class QMenu;
class QMouseEvent;

// The main window and composition root: it owns the session, the key map and its dispatch, the
// view and the dialogs, builds the menu and wires them together. The logic lives in the objects it
// owns; its own methods are the menu commands and window events, and they delegate.
class Tmain : public QMainWindow, private SessionWindow, private MacroView, private MacroRunner {
    Q_OBJECT
public:
    // `arguments`: the command-line parameters without the program name.
    Tmain(const QStringList& arguments, UserPort& user, EventPump& pump,
          const Clock& clock = SteadyClock::instance(), QWidget* parent = nullptr);
    ~Tmain() override;

    TerminalSession& session() { return *session_; }
    KeyMap& keyMap() { return keyMap_; }
    KeyDispatch& dispatch() { return *dispatch_; }
    TerminalView* view() const { return view_; }
    TKeyPad* keypad() const { return keypad_; }
    TConnectForm* connectForm() const { return connectForm_; }
    Tdspopt* screenOptions() const { return dspopt_; }
    TLicForm* about() const { return licForm_; }
    HelpWindow* help() const { return help_; }
    MacroInterpreter& macros() { return *macros_; }
    // The Macro menu, which is also the list of macro names the dialogs offer.
    MacroMenu* macroMenu() const { return macroMenu_; }
    QAction* action(const QString& objectName) const;

    bool ActivationGuard = false;
    bool FirstActivationDone = false;

    // Menu commands and operations, named as the rest of the system knows them.
    void Disconnect1Click();
    void Disconnect2Click();
    void Exit1Click();
    void Redrawscreen1Click();
    void RedrawScreen();
    void Screen1Click();
    void Font1Click();
    void ChangeLabelClick();
    void Helptopics1Click();
    void AboutCorvane1Click();
    void SendFkey(const QByteArray& name);
    void Timer1Timer();
    // Runs at every activation of the main window (the first one at the first showing).
    void formactivate();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // SessionWindow
    void setCaption(const QByteArray& caption) override;
    void setKeypadCaption(const QByteArray& caption) override;
    void setApplicationTitle(const QByteArray& title) override;
    int GetName(QByteArray& hostSpec) override;
    void closeMainWindow() override;
    void screenChanged() override;

    // MacroView
    void DisablemenuItems() override;
    void EnableMenuItems() override;
    void setMacroMenuVisible(bool visible) override;
    void setCancelMacroEnabled(bool enabled) override;
    void setCancelMacroVisible(bool visible) override;
    void setCancelMacroLabel(const QByteArray& caption, int width) override;
    void setCancelAllButton(bool shown) override;
    void focusGrid() override;

    // MacroRunner: the interpreter's, for whoever holds the main window as its macro port.
    void RunMacro(const QByteArray& name) override { macros_->RunMacro(name); }

    void formcreate();
    void firstActivation();
    void buildMenu();
    void LoadConfig();
    void StringGrid1MouseDown(QMouseEvent* event);

    QStringList arguments_;
    UserPort& user_;
    EventPump& pump_;
    std::unique_ptr<TerminalSession> session_;
    std::unique_ptr<SessionMacroHost> macroHost_;
    std::unique_ptr<MacroInterpreter> macros_;
    KeyMap keyMap_;
    std::unique_ptr<KeyDispatch> dispatch_;

    TerminalView* view_ = nullptr;
    QtKeyAdapter* keyAdapter_ = nullptr;
    QPushButton* CancelMacro = nullptr;
    QPushButton* CancelAllButton = nullptr;
    QTimer Timer1;
    QTimer Timer2;

    TKeyPad* keypad_ = nullptr;
    TConnectForm* connectForm_ = nullptr;
    Tdspopt* dspopt_ = nullptr;
    TLicForm* licForm_ = nullptr;
    HelpWindow* help_ = nullptr;

    QMenu* Macro1 = nullptr;
    MacroMenu* macroMenu_ = nullptr;
    bool CloseGuard = false;
    bool activationSeen_ = false;
};
