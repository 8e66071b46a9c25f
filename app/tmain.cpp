#include "app/tmain.h"

#include "app/focus_return.h"
#include "app/menu_style.h"
#include "app/screen_fit.h"
#include "common/bytes.h"
#include "keyboard/keymap_dialog.h"
#include "keyboard/keypad.h"
#include "keyboard/qt_key_adapter.h"
#include "macros/macro_menu.h"
#include "refresh/refresh_dialog.h"
#include "session/command_line.h"
#include "settings/about_dialog.h"
#include "settings/config_file.h"
#include "settings/connect_dialog.h"
#include "settings/help_window.h"
#include "settings/screen_options_dialog.h"
#include "window/terminal_mouse.h"
#include "window/terminal_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QFontInfo>
#include <QMenuBar>

Tmain::Tmain(const QStringList& arguments, UserPort& user, EventPump& pump, const Clock& clock,
             QWidget* parent)
    : QMainWindow(parent), arguments_(arguments), user_(user), pump_(pump) {
    setObjectName("main");
    setWindowTitle(TitleStatus::StartCaption);
    setWindowIconText(TitleStatus::StartCaption);
    setGeometry(21, 109, 736, 616);

    session_ = std::make_unique<TerminalSession>(static_cast<SessionWindow&>(*this), user_, pump_, clock);
    macroHost_ = std::make_unique<SessionMacroHost>(*session_, [this] { dispatch_->LastKeyDown = 0; });
    macros_ =
        std::make_unique<MacroInterpreter>(*macroHost_, static_cast<MacroView&>(*this), user_, pump_, clock);
    dispatch_ = std::make_unique<KeyDispatch>(keyMap_, session_->screen, *session_, *macros_);
    refresh_ = std::make_unique<AutoRefresh>(*session_, *macros_, static_cast<CountdownView&>(*this));
    selection_ = std::make_unique<Selection>(session_->screen, *session_);
    mouseRouting_ =
        std::make_unique<MouseRouting>(session_->screen, *session_, *selection_, hotspots_, clipboard_);
    mouseRouting_->activationGuard = [this] { return ActivationGuard; };

    formcreate();

    // The dialogs are made once and live until the end.
    dspopt_ = new Tdspopt(this);
    licForm_ = new TLicForm(this);
    keypad_ = new TKeyPad(this);
    keypad_->onKey = [this](const QByteArray& name) { SendFkey(name); };
    keymap_ = new Tkeymap(keyMap_, user_, this);
    keymap_->macroNames = [this] { return macroMenu_->macroNames(); };
    connectForm_ = new TConnectForm(user_, this);
    help_ = new HelpWindow(this);
    refreshForm_ = new TRefreshForm(this);
    refreshForm_->macroNames = [this] { return macroMenu_->macroNames(); };
    qApp->installEventFilter(new FocusReturn(this));
}

Tmain::~Tmain() {
    // The reader thread ends before anything it could hand over to goes away.
    session_->connection.close();
}

void Tmain::formcreate() {
    view_ = new TerminalView(session_->screen, display_, this);
    view_->setObjectName("StringGrid1");
    setCentralWidget(view_);
    view_->setFocus();
    mouse_ = std::make_unique<TerminalMouse>(*view_, *mouseRouting_);
    mouse_->openKeypadAt = [this](QPoint globalPos) { keypad_->showAt(globalPos); };

    keyAdapter_ = new QtKeyAdapter(*dispatch_, this);
    view_->installEventFilter(keyAdapter_);

    CancelMacro = new QPushButton("Cancel", view_);
    CancelMacro->setObjectName("CancelMacro");
    CancelMacro->setGeometry(256, 128, 57, 41);
    CancelMacro->setStyleSheet("color: red");
    CancelMacro->setFont(QFont("Terminal"));
    CancelMacro->setFocusPolicy(Qt::NoFocus);
    CancelMacro->setEnabled(false);
    CancelMacro->hide();
    connect(CancelMacro, &QPushButton::clicked, this, [this] { macros_->CancelMacroClick(); });
    CancelAllButton = new QPushButton("Cancel all macros", view_);
    CancelAllButton->setObjectName("CancelAllButton");
    CancelAllButton->setGeometry(256, 200, 137, 49);
    CancelAllButton->setFocusPolicy(Qt::NoFocus);
    CancelAllButton->setEnabled(false);
    CancelAllButton->hide();
    connect(CancelAllButton, &QPushButton::clicked, this, [this] { macros_->CancelAllButtonClick(); });

    Timer1.setSingleShot(true);
    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &Tmain::Timer1Timer);
    Timer1.stop();
    Timer2.setInterval(1000);
    connect(&Timer2, &QTimer::timeout, this, &Tmain::Timer2Timer);
    Timer2.stop();

    session_->title.TitleGap = TitleStatus::NoMark;
    session_->title.StatusMark = TitleStatus::NoMark;
    buildMenu();
    LoadConfig();
}

void Tmain::buildMenu() {
    auto* bar = menuBar();
    // A lone Alt belongs to the host (Error reset), so it must never put the menu bar in focus.
    auto* style = new NoAltMenuStyle;
    style->setParent(bar);
    bar->setStyle(style);
    auto add = [this](QMenu* menu, const char* objectName, const char* caption, const QKeySequence& key,
                      void (Tmain::*slot)()) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(objectName);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = bar->addMenu("&File");
    file->setObjectName("File1");
    add(file, "Disconnect1", "&Connect", {}, &Tmain::Disconnect1Click);
    add(file, "Disconnect2", "Disconnect", {}, &Tmain::Disconnect2Click);
    add(file, "Save1", "&Save configuration", {}, &Tmain::Save1Click);
    add(file, "Restoreconfiguration1", "&Restore configuration", {}, &Tmain::Restoreconfiguration1Click);
    add(file, "ChangeLabel", "C&hange title", {}, &Tmain::ChangeLabelClick);
    add(file, "close1", "E&xit", {}, &Tmain::Exit1Click);

    QMenu* edit = bar->addMenu("&Edit");
    edit->setObjectName("Edit1");
    add(edit, "Selectall1", "Select &all", {}, &Tmain::Selectall1Click);
    add(edit, "CopyasText", "&Copy ", QKeySequence(Qt::CTRL | Qt::Key_C), &Tmain::CopyasTextClick)
        ->setEnabled(false);
    add(edit, "Pasti1", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &Tmain::Paste1Click);
    add(edit, "Redrawscreen1", "&Redraw screen", {}, &Tmain::Redrawscreen1Click);
    add(edit, "CaptureScreen1", "Capture &screen to file", {}, &Tmain::CaptureScreen1Click);
    add(edit, "ClearScreenFile1", "C&lear Screen Capture File", {}, &Tmain::ClearScreenFile1Click);

    QMenu* options = bar->addMenu("&Options");
    options->setObjectName("Options1");
    add(options, "Keyboard1", "&Keyboard ...", {}, &Tmain::KeyMapClick);
    add(options, "Screen1", "&Screen ...", {}, &Tmain::Screen1Click);
    add(options, "Font1", "&Font...", {}, &Tmain::Font1Click);
    add(options, "HotSpots1", hotspots_.caption(), {}, &Tmain::HotSpots1Click);

    QMenu* refresh = bar->addMenu("&Auto Refresh");
    refresh->setObjectName("AutoRefresh1");
    add(refresh, "Startrefresh1", "Start auto refresh", QKeySequence(Qt::CTRL | Qt::Key_R),
        &Tmain::StartRefreshing1Click);

    Macro1 = bar->addMenu("&Macro");
    Macro1->setObjectName("Macro1");
    macroMenu_ = new MacroMenu(Macro1, *macros_, this);
    macroMenu_->LoadMacros();

    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("Help1");
    add(help, "AboutCorvane", "&About Corvane", {}, &Tmain::AboutCorvane1Click);
    add(help, "Helptopics1", "Help topics", {}, &Tmain::Helptopics1Click);

    // Menu shortcuts belong to the menu: they never reach the key dispatch, enabled or not.
    keyAdapter_->setReservedShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_V),
                                       QKeySequence(Qt::CTRL | Qt::Key_R)});
    selection_->onItemsChanged = [this] { updateEditItems(); };
}

void Tmain::updateEditItems() {
    action("CopyasText")->setEnabled(selection_->CopyEnabled);
    action("Selectall1")->setEnabled(selection_->SelectAllEnabled);
}

QAction* Tmain::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

void Tmain::LoadConfig() {
    const Config config = config::LoadConfig(config::FileName, keyMap_);
    keyMap_ = config.keyMap;
    display_.setSettings(config.display);
    applyPlacement(config.placement);
}

// The state is maximised (as far as a window manager lets it be), and the edges the file gave
// become the normal geometry, the one the window returns to when it is restored.
void Tmain::applyPlacement(const WindowPlacement& placement) {
    const bool anyEdge = placement.top || placement.left || placement.height || placement.width;
    if (anyEdge) {
        QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
        if (placement.left)
            normal.moveLeft(*placement.left);
        if (placement.top)
            normal.moveTop(*placement.top);
        // A window of no size could never be seen again, nor fixed from the menu.
        if (placement.width)
            normal.setWidth(std::max(1, *placement.width));
        if (placement.height)
            normal.setHeight(std::max(1, *placement.height));
        // A maximised window on the screen takes a new normal geometry only while it is not
        // maximised.
        if (isVisible() && (windowState() & Qt::WindowMaximized))
            setWindowState(windowState() & ~Qt::WindowMaximized);
        setGeometry(normal);
    }
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void Tmain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // The first activation may already have been handled at the first showing (below); the
    // activation that follows that showing is the same first activation, not a re-activation.
    const bool firstEvent = !activationSeen_;
    activationSeen_ = true;
    if (firstEvent && FirstActivationDone)
        return;
    formactivate();
}

void Tmain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    fillScreenWithoutWindowManager(*this);
    // Without a window manager (a bare X server, a kiosk session) a new window is never activated.
    // The start-up connection must not depend on that, so the first showing counts as the first
    // activation.
    if (!FirstActivationDone)
        formactivate();
}

void Tmain::formactivate() {
    session_->PortNumber = 0;
    if (FirstActivationDone) {
        ActivationGuard = true;
        Timer1.start(500);
        return;
    }
    FirstActivationDone = true;
    // Connecting waits up to three seconds: let the window show itself first.
    QMetaObject::invokeMethod(this, &Tmain::firstActivation, Qt::QueuedConnection);
}

void Tmain::firstActivation() {
    const CommandLine line = parseCommandLine(arguments_);
    if (line.error) {
        user_.error(*line.error);
        return;
    }
    session_->PortNumber = line.port;
    if (line.host) {
        session_->HostSpec = *line.host;
        session_->ConnectToAS400();
    }
    if (line.macro && !pump_.quitting())
        RunMacro(*line.macro);
}

void Tmain::Timer1Timer() {
    Timer1.stop();
    ActivationGuard = false;
}

void Tmain::closeEvent(QCloseEvent* event) {
    if (!CloseGuard) {
        CloseGuard = true;
        if (macroMenu_->MacroMenuCount() > 0)
            macroMenu_->FreeMacros();
    }
    keypad_->hide();
    help_->hide();
    // No refresh key may go out while the levels below unwind after the window has gone.
    Timer2.stop();
    event->accept();
    // Every wait returns from now on and every running macro level stops, so a close that arrives
    // inside a macro's wait or a dialog ends the program instead of leaving it without a window.
    pump_.quit();
}

// --- SessionWindow ---------------------------------------------------------------------------

void Tmain::setCaption(const QByteArray& caption) {
    setWindowTitle(bytes::fromAnsi(caption));
}

void Tmain::setKeypadCaption(const QByteArray& caption) {
    keypad_->setWindowTitle(bytes::fromAnsi(caption));
}

// The task-bar text is the window's icon text; the application display name would be appended to
// every window caption, so it is never used for this.
void Tmain::setApplicationTitle(const QByteArray& title) {
    setWindowIconText(bytes::fromAnsi(title));
}

int Tmain::GetName(QByteArray& hostSpec) {
    const int result = connectForm_->exec() == QDialog::Accepted ? 1 : 2;
    hostSpec = connectForm_->hostText();
    return result;
}

void Tmain::closeMainWindow() {
    close();
}

void Tmain::screenChanged() {
    view_->flushDamage();
}

void Tmain::screenChangedWhileReceiving() {
    view_->requestFlush();
}

// --- MacroView -------------------------------------------------------------------------------

void Tmain::DisablemenuItems() {
    for (QAction* entry : menuBar()->actions())
        entry->setEnabled(false);
}

void Tmain::EnableMenuItems() {
    for (QAction* entry : menuBar()->actions())
        entry->setEnabled(true);
}

void Tmain::setMacroMenuVisible(bool visible) {
    macroMenu_->setVisible(visible);
}

void Tmain::setCancelMacroEnabled(bool enabled) {
    CancelMacro->setEnabled(enabled);
}

void Tmain::setCancelMacroVisible(bool visible) {
    CancelMacro->setVisible(visible);
}

void Tmain::setCancelMacroLabel(const QByteArray& caption, int width) {
    // The name shows as given, "&" included: as an access key it would take an Alt key from the
    // host while the macro runs.
    CancelMacro->setText(bytes::fromAnsi(caption).replace('&', "&&"));
    CancelMacro->resize(width, CancelMacro->height());
}

void Tmain::setCancelAllButton(bool shown) {
    CancelAllButton->setEnabled(shown);
    CancelAllButton->setVisible(shown);
}

void Tmain::focusGrid() {
    view_->setFocus();
}

// --- Auto refresh --------------------------------------------------------------------------

void Tmain::StartRefreshing1Click() {
    QAction* item = action("Startrefresh1");
    if (refresh_->RefreshActive) {
        Timer2.stop();
        refresh_->stop();
        item->setText("Start auto refresh");
        return;
    }
    if (refresh_->start(refreshForm_->execWith(refresh_->settingsText()))) {
        item->setText("Stop auto refresh");
        Timer2.start();
    }
}

void Tmain::Timer2Timer() {
    refresh_->Timer2Timer();
}

void Tmain::showCountdown(const QByteArray& text) {
    view_->showCornerText(text);
}

void Tmain::clearCountdown() {
    view_->clearCornerText();
}

// --- File menu -------------------------------------------------------------------------------

void Tmain::Disconnect1Click() {
    session_->Disconnect1Click();
}

void Tmain::Disconnect2Click() {
    if (user_.confirm("Disconnect?"))
        session_->DisconnectSocket();
}

void Tmain::Exit1Click() {
    if (session_->connection.isConnected())
        session_->DisconnectSocket();
    close();
}

void Tmain::Save1Click() {
    if (!user_.confirm("Save configuration to disk?"))
        return;
    Config config;
    config.display = display_.settings();
    config.placement.maximized = isMaximized();
    if (!config.placement.maximized) {
        const QRect r = geometry();
        config.placement.top = r.top();
        config.placement.left = r.left();
        config.placement.height = r.height();
        config.placement.width = r.width();
    }
    config.keyMap = keyMap_;
    // Written whole to a temporary file and renamed over the old one: a failure leaves the old
    // file as it was, and the user is told.
    QString why;
    if (!config::saveConfig(config::FileName, config, &why))
        user_.error("Unable to save the configuration to " + config::FileName + ": " + why);
}

void Tmain::Restoreconfiguration1Click() {
    if (user_.confirm("Restore configuration from disk?"))
        LoadConfig();
}

void Tmain::ChangeLabelClick() {
    const std::optional<QString> title = user_.input("corvane", "Application title", windowIconText());
    if (title)
        setWindowIconText(*title);
}

// --- Edit menu -------------------------------------------------------------------------------

void Tmain::Redrawscreen1Click() {
    session_->sendFrom(SendOrigin::Redraw, "\n");
}

void Tmain::RedrawScreen() {
    setCaption(TitleStatus::RedrawingCaption);
    view_->repaintAll();
    view_->flushDamage();
    view_->repaint();
    session_->ShowLocation();
}

void Tmain::Selectall1Click() {
    selection_->Selectall1Click();
}

void Tmain::CopyasTextClick() {
    ::CopyasTextClick(*selection_, clipboard_);
}

void Tmain::Paste1Click() {
    ::Paste1Click(clipboard_, *session_);
}

void Tmain::CaptureScreen1Click() {
    capture_.CaptureScreen1Click(session_->screen, user_);
}

void Tmain::ClearScreenFile1Click() {
    capture_.ClearScreenFile1Click(user_);
}

// --- Options menu ----------------------------------------------------------------------------

void Tmain::KeyMapClick() {
    keymap_->exec();
}

void Tmain::Screen1Click() {
    if (const std::optional<QByteArray> type = dspopt_->chooseScreenType(display_.settings().screenType)) {
        display_.setScreenType(*type);
        RedrawScreen();
    }
}

void Tmain::Font1Click() {
    bool ok = false;
    // The configured face when this machine has it, otherwise the face the cells are drawn in
    // (the dialog cannot show a face it does not list), at the configured size.
    QFont current = view_->drawingFont();
    current.setFamily(QFontInfo(current).family());
    const QFont chosen = QFontDialog::getFont(&ok, current, this);
    if (!ok)
        return;
    display_.setScreenFont(bytes::toAnsi(chosen.family()), chosen.pointSize() > 0 ? chosen.pointSize() : 16);
    RedrawScreen();
}

void Tmain::HotSpots1Click() {
    hotspots_.HotSpots1Click();
    action("HotSpots1")->setText(QString::fromLatin1(hotspots_.caption()));
}

// --- Help menu -------------------------------------------------------------------------------

void Tmain::Helptopics1Click() {
    help_->showTopic("Contents");
}

void Tmain::AboutCorvane1Click() {
    licForm_->exec();
}

// --- Keypad ----------------------------------------------------------------------------------

void Tmain::SendFkey(const QByteArray& name) {
    session_->sendFrom(SendOrigin::Keypad, keypadSequence(name));
    session_->ProcessWindowsMessages();
    if (!keypad_->KeypadLocked)
        keypad_->hide();
}
