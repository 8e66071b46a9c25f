#include "app/main_window.h"

#include "app/fixed_dialog_hints.h"
#include "app/focus_return.h"
#include "app/menu_style.h"
#include "app/recording_hooks.h"
#include "app/screen_fit.h"
#include "app/startup_options.h"
#include "app/window_type_keeper.h"
#include "common/bytes.h"
#include "common/window_flags.h"
#include "keyboard/ui/key_map_dialog.h"
#include "keyboard/ui/keypad.h"
#include "keyboard/ui/qt_key_adapter.h"
#include "macros/ui/macro_menu.h"
#include "macros/ui/record_macro_command.h"
#include "refresh/ui/refresh_dialog.h"
#include "settings/config_file.h"
#include "settings/ui/about_dialog.h"
#include "settings/ui/connect_dialog.h"
#include "settings/ui/help_window.h"
#include "settings/ui/screen_options_dialog.h"
#include "window/screen_text.h"
#include "window/ui/terminal_mouse.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>

MainWindow::MainWindow(const QStringList& arguments, UserPort& user, EventPump& pump, const Clock& clock,
                       QWidget* parent)
    : QMainWindow(parent), startup_(parseCommandLine(arguments)), user_(user), pump_(pump) {
    setObjectName("mainWindow");
    setWindowTitle(TitleStatus::StartCaption);
    setWindowIconText(TitleStatus::StartCaption);
    setGeometry(21, 109, 736, 616);

    sessionBoxes_ = std::make_unique<SessionBoxes>(static_cast<SessionListener&>(*this), user_);
    session_ = std::make_unique<TerminalSession>(*sessionBoxes_, pump_, clock);
    sessionBoxes_->attach(*session_);
    macros_ = std::make_unique<MacroInterpreter>(
        *session_, session_->screen(), [this](const QByteArray& hostText) { openSession(hostText, true); },
        static_cast<MacroView&>(*this), user_, pump_, clock);
    dispatch_ = std::make_unique<KeyDispatch>(keyMap_, session_->screen(), *session_, *macros_);
    refresh_ =
        std::make_unique<AutoRefresh>(*session_, *macros_, static_cast<CountdownView&>(*this), pump_, clock);
    selection_ = std::make_unique<Selection>(session_->screen(), *session_);
    mouseRouting_ = std::make_unique<MouseRouting>(session_->screen(), *session_, *selection_, hotspots_,
                                                   clipboard_, pump_, clock);
    mouseRouting_->pasteRefused = [this](const QString& why) { user_.error(why); };
    firstPaint_ = std::make_unique<FirstPaintHold>(*this, pump_, clock);

    createContents();

    qApp->installEventFilter(new FocusReturn(this));
    qApp->installEventFilter(new WindowTypeKeeper(this));
    qApp->installEventFilter(new FixedDialogHints(this));
}

Keypad* MainWindow::keypad() {
    if (!keypad_) {
        keypad_ = new Keypad(this);
        keypad_->onKey = [this](const QByteArray& name) { sendKeypadKey(name); };
        if (keypadCaption_)
            keypad_->setWindowTitle(*keypadCaption_);
    }
    return keypad_;
}

KeyMapDialog* MainWindow::keyMapDialog() {
    if (!keyMapDialog_) {
        keyMapDialog_ = new KeyMapDialog(keyMap_, user_, this);
        keyMapDialog_->macroNames = [this] { return macroMenu_->macroNames(); };
    }
    return keyMapDialog_;
}

ConnectDialog* MainWindow::connectDialog() {
    if (!connectDialog_)
        connectDialog_ = new ConnectDialog(user_, this);
    return connectDialog_;
}

ScreenOptionsDialog* MainWindow::screenOptions() {
    if (!screenOptionsDialog_)
        screenOptionsDialog_ = new ScreenOptionsDialog(this);
    return screenOptionsDialog_;
}

AboutDialog* MainWindow::aboutDialog() {
    if (!aboutDialog_) {
        aboutDialog_ = new AboutDialog(this);
        if (profileShown_)
            aboutDialog_->setProfile(profileShown_->first, profileShown_->second);
    }
    return aboutDialog_;
}

RefreshDialog* MainWindow::refreshDialog() {
    if (!refreshDialog_) {
        refreshDialog_ = new RefreshDialog(this);
        refreshDialog_->macroNames = [this] { return macroMenu_->macroNames(); };
    }
    return refreshDialog_;
}

void MainWindow::setProfileShown(const QString& name, const QString& folder) {
    profileShown_.emplace(name, folder);
    if (aboutDialog_)
        aboutDialog_->setProfile(name, folder);
}

MainWindow::~MainWindow() {
    // The reader thread ends before anything it could hand over to goes away.
    session_->connection().close();
}

void MainWindow::createContents() {
    view_ = new TerminalView(session_->screen(), display_, this);
    view_->setObjectName("terminalView");
    setCentralWidget(view_);
    view_->setFocus();
    mouse_ = std::make_unique<TerminalMouse>(*view_, *mouseRouting_);
    mouse_->openKeypadAt = [this](QPoint globalPos) { keypad()->showAt(globalPos); };

    keyAdapter_ = new QtKeyAdapter(*dispatch_, this);
    view_->installEventFilter(keyAdapter_);

    cancelMacroButton = new QPushButton("Cancel", view_);
    cancelMacroButton->setObjectName("cancelMacroButton");
    cancelMacroButton->setGeometry(256, 128, 57, 41);
    // Red text in every state, as a style sheet's "color: red" gives it, without the style sheet
    // machinery: a style sheet at start-up costs every session half a megabyte and its set-up.
    QPalette red = cancelMacroButton->palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    cancelMacroButton->setPalette(red);
    cancelMacroButton->setFont(QFont("Terminal"));
    cancelMacroButton->setFocusPolicy(Qt::NoFocus);
    cancelMacroButton->setEnabled(false);
    cancelMacroButton->hide();
    connect(cancelMacroButton, &QPushButton::clicked, this, [this] { macros_->cancelCurrentMacro(); });
    cancelAllButton = new QPushButton("Cancel all macros", view_);
    cancelAllButton->setObjectName("cancelAllButton");
    cancelAllButton->setGeometry(256, 200, 137, 49);
    cancelAllButton->setFocusPolicy(Qt::NoFocus);
    cancelAllButton->setEnabled(false);
    cancelAllButton->hide();
    connect(cancelAllButton, &QPushButton::clicked, this, [this] { macros_->cancelAllMacros(); });

    session_->title().TitleGap = TitleStatus::NoMark;
    session_->title().StatusMark = TitleStatus::NoMark;
    buildMenu();
    loadConfiguration();
}

void MainWindow::buildMenu() {
    auto* bar = menuBar();
    // A lone Alt belongs to the host (Error reset), so it must never put the menu bar in focus.
    auto* style = new NoAltMenuStyle;
    style->setParent(bar);
    bar->setStyle(style);
    auto add = [this](QMenu* menu, const char* objectName, const char* caption, const QKeySequence& key,
                      void (MainWindow::*slot)()) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(objectName);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = bar->addMenu("&File");
    file->setObjectName("fileMenu");
    add(file, "connectItem", "&Connect", {}, &MainWindow::connectClicked);
    add(file, "disconnectItem", "Disconnect", {}, &MainWindow::disconnectClicked);
    add(file, "saveConfigurationItem", "&Save configuration", {}, &MainWindow::saveConfigurationClicked);
    add(file, "restoreConfigurationItem", "&Restore configuration", {},
        &MainWindow::restoreConfigurationClicked);
    add(file, "changeTitleItem", "C&hange title", {}, &MainWindow::changeTitleClicked);
    add(file, "exitItem", "E&xit", {}, &MainWindow::exitClicked);

    QMenu* edit = bar->addMenu("&Edit");
    edit->setObjectName("editMenu");
    add(edit, "selectAllItem", "Select &all", {}, &MainWindow::selectAllClicked);
    add(edit, "copyItem", "&Copy ", QKeySequence(Qt::CTRL | Qt::Key_C), &MainWindow::copyClicked)
        ->setEnabled(false);
    add(edit, "pasteItem", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &MainWindow::pasteClicked);
    add(edit, "redrawScreenItem", "&Redraw screen", {}, &MainWindow::redrawScreenClicked);
    add(edit, "captureScreenItem", "Capture &screen to file", {}, &MainWindow::captureScreenClicked);
    add(edit, "clearCaptureFileItem", "C&lear Screen Capture File", {}, &MainWindow::clearCaptureFileClicked);

    QMenu* options = bar->addMenu("&Options");
    options->setObjectName("optionsMenu");
    add(options, "keyboardItem", "&Keyboard ...", {}, &MainWindow::keyboardClicked);
    add(options, "screenItem", "&Screen ...", {}, &MainWindow::screenOptionsClicked);
    add(options, "fontItem", "&Font...", {}, &MainWindow::fontClicked);
    add(options, "hotspotsItem", hotspots_.caption(), {}, &MainWindow::hotspotsClicked);

    QMenu* refresh = bar->addMenu("&Auto Refresh");
    refresh->setObjectName("autoRefreshMenu");
    add(refresh, "autoRefreshItem", "Start auto refresh", QKeySequence(Qt::CTRL | Qt::Key_R),
        &MainWindow::autoRefreshClicked);

    macroPopup = bar->addMenu("&Macro");
    macroPopup->setObjectName("macroPopup");
    // Through this window's RunMacro, so that a recording hears of the macro.
    macroMenu_ = new MacroMenu(macroPopup, static_cast<MacroRunner&>(*this), this);
    macroMenu_->report = [this](const QString& message) { user_.error(message); };
    macroMenu_->loadFromMacroFile();
    buildRecording();

    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("helpMenu");
    add(help, "aboutItem", "&About Corvane", {}, &MainWindow::aboutClicked);
    add(help, "helpTopicsItem", "Help topics", {}, &MainWindow::helpTopicsClicked);
    // For a screen reader: the message line and the cursor position spoken on demand.
    const QKeySequence readMessageKey(Qt::CTRL | Qt::SHIFT | Qt::Key_M);
    const QKeySequence readCursorKey(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    add(help, "readMessageLineItem", "Read message line", readMessageKey,
        &MainWindow::readMessageLineClicked);
    add(help, "readCursorPositionItem", "Read cursor position", readCursorKey,
        &MainWindow::readCursorPositionClicked);

    // Menu shortcuts belong to the menu: they never reach the key dispatch, enabled or not.
    keyAdapter_->setReservedShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_V),
                                       QKeySequence(Qt::CTRL | Qt::Key_R), readMessageKey, readCursorKey});
    selection_->onItemsChanged = [this] { updateEditItems(); };
}

void MainWindow::buildRecording() {
    recording_ = new RecordMacroCommand(session_->screen(), session_->clock(), user_, *macroMenu_, this);
    recording_->setClipboardText = [this](const QString& text) { clipboard_.setText(text); };
    recording_->recordingChanged = [this](bool on) { showRecording(on, *session_, *view_, windowTitle()); };
    connectRecorder(recording_->recorder(), *dispatch_, *mouseRouting_, *session_);
}

void MainWindow::RunMacro(const QByteArray& name) {
    recording_->recorder().macroCalled(name);
    macros_->RunMacro(name);
}

void MainWindow::updateEditItems() {
    action("copyItem")->setEnabled(selection_->CopyEnabled);
    action("selectAllItem")->setEnabled(selection_->SelectAllEnabled);
}

QAction* MainWindow::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

void MainWindow::loadConfiguration() {
    QString unreadable;
    const Config config = config::loadConfiguration(config::FileName, keyMap_, &unreadable);
    keyMap_ = config.keyMap;
    display_.setSettings(config.display);
    applyPlacement(config.placement);
    if (!unreadable.isEmpty())
        user_.error(config::unreadableMessage(config::FileName, unreadable));
}

// The state is maximised (as far as a window manager lets it be), and the edges the file gave
// become the normal geometry, the one the window returns to when it is restored.
void MainWindow::applyPlacement(const WindowPlacement& placement) {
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

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // The first activation may already have been handled at the first showing (below); the
    // activation that follows that showing is the same first activation, not a re-activation.
    const bool firstEvent = !activationSeen_;
    activationSeen_ = true;
    if (firstEvent && FirstActivationDone)
        return;
    windowActivated();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Its size is final only where no window manager will maximise it later.
    if (fillScreenWithoutWindowManager(*this) && !FirstActivationDone)
        prefault_.start(*this);
    // Without a window manager (a bare X server, a kiosk session) a new window is never activated.
    // The start-up connection must not depend on that, so the first showing counts as the first
    // activation.
    if (!FirstActivationDone) {
        if (startup_.host && !startup_.host->isEmpty() && !startup_.error)
            firstPaint_->start();
        // Nobody else gives it the keyboard there: without this, Ctrl+V and the keys went
        // nowhere until the first click into the window.
        if (!windowManagerRuns(*this))
            activateWindow();
        windowActivated();
    }
}

void MainWindow::windowActivated() {
    connectionPort_ = 0;
    if (FirstActivationDone) {
        mouseRouting_->windowReactivated();
        return;
    }
    FirstActivationDone = true;
    // Connecting waits up to three seconds: let the window show itself first.
    QMetaObject::invokeMethod(this, &MainWindow::firstActivation, Qt::QueuedConnection);
}

void MainWindow::firstActivation() {
    const CommandLine& line = startup_;
    if (line.error) {
        user_.error(*line.error);
        return;
    }
    connectionPort_ = line.port;
    if (line.host)
        openSession(*line.host, false);
    else if (connectDialogAtStart_)
        connectClicked();
    // No session, no screen to wait for.
    if (!session_->connection().isConnected())
        firstPaint_->releaseWithPaint();
    if (line.macro && !pump_.quitting())
        RunMacro(*line.macro);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A recording is kept when the window closes.
    recording_->stop();
    if (!macroMenuEmptiedAtClose_) {
        macroMenuEmptiedAtClose_ = true;
        if (macroMenu_->itemCount() > 0)
            macroMenu_->removeItems();
    }
    if (keypad_)
        keypad_->hide();
    if (help_)
        help_->hide();
    // No refresh key may go out while the levels below unwind after the window has gone.
    refresh_->stop();
    event->accept();
    // Every wait returns from now on and every running macro level stops, so a close that arrives
    // inside a macro's wait or a dialog ends the program instead of leaving it without a window.
    pump_.quit();
}

// --- SessionListener -------------------------------------------------------------------------

void MainWindow::captionChanged(const QByteArray& caption) {
    setWindowTitle(bytes::fromAnsi(caption));
}

// A window manager shows the 5250 status in the caption; without one nothing shows a caption, so
// the status gets a row of its own below the grid. VT100 sessions tell no status: no row there.
void MainWindow::operatorStatusChanged(const QByteArray& status) {
    const bool shown = operatorStatusRow_ && operatorStatusRow_->isVisibleTo(this);
    if (status.isEmpty() || (!shown && windowManagerRuns(*this))) {
        if (operatorStatusRow_)
            statusBar()->hide();
        return;
    }
    if (!operatorStatusRow_) {
        operatorStatusRow_ = new QLabel(this);
        operatorStatusRow_->setAccessibleDescription(tr("Operator status"));
        statusBar()->setSizeGripEnabled(false);
        statusBar()->addWidget(operatorStatusRow_, 1);
    }
    operatorStatusRow_->setText(bytes::fromAnsi(status));
    statusBar()->show();
}

// The caption follows every connection, also before the keypad is first opened.
void MainWindow::keypadCaptionChanged(const QByteArray& caption) {
    keypadCaption_ = bytes::fromAnsi(caption);
    if (keypad_)
        keypad_->setWindowTitle(*keypadCaption_);
}

// The task-bar text is the window's icon text; the application display name would be appended to
// every window caption, so it is never used for this.
void MainWindow::applicationTitleChanged(const QByteArray& title) {
    setWindowIconText(bytes::fromAnsi(title));
}

std::optional<QByteArray> MainWindow::askForHost() {
    if (connectDialog()->exec() != QDialog::Accepted)
        return std::nullopt;
    return connectDialog()->hostText();
}

void MainWindow::openSession(QByteArray hostText, bool newSession) {
    // A new session without a host asks for one; Cancel leaves everything as it is.
    if (newSession && hostText.isEmpty()) {
        const std::optional<QByteArray> asked = askForHost();
        if (!asked)
            return;
        hostText = *asked;
    }
    TerminalSession::ConnectOutcome outcome = newSession ? session_->reconnectTo(hostText, connectionPort_)
                                                         : session_->connectTo(hostText, connectionPort_);
    // A text that names no host (apostrophes only, or nothing typed): the dialog asks, and its
    // Cancel then ends the program, since there is nothing to show.
    while (outcome == TerminalSession::ConnectOutcome::NoHost) {
        const std::optional<QByteArray> asked = askForHost();
        if (!asked) {
            close();
            return;
        }
        outcome = newSession ? session_->reconnectTo(*asked, connectionPort_)
                             : session_->connectTo(*asked, connectionPort_);
    }
}

// A screen changed by the host ends the hold of the first frame: the flush that follows paints the
// whole window. A pass that changed no cell paints nothing, so the hold stays until the limit.
void MainWindow::releaseFirstPaint() {
    if (session_->screen().hasDamage())
        firstPaint_->releaseBeforePaint();
}

void MainWindow::screenChanged(bool receiving) {
    // A drag selection marks cells of a screen that is gone: its marks go over the whole screen.
    if (selection_->SelectionActive)
        selection_->ClearSel();
    releaseFirstPaint();
    // What the host sent last is shown at once; in the middle of a stream the next frame will do.
    if (receiving)
        view_->requestStreamFlush();
    else
        view_->flushDamage();
    recording_->hostPassed();
}

// --- MacroView -------------------------------------------------------------------------------

void MainWindow::disableMenuItems() {
    for (QAction* entry : menuBar()->actions())
        entry->setEnabled(false);
}

void MainWindow::enableMenuItems() {
    for (QAction* entry : menuBar()->actions())
        entry->setEnabled(true);
}

void MainWindow::setMacroMenuVisible(bool visible) {
    macroMenu_->setVisible(visible);
}

void MainWindow::setCancelMacroEnabled(bool enabled) {
    cancelMacroButton->setEnabled(enabled);
}

void MainWindow::setCancelMacroVisible(bool visible) {
    cancelMacroButton->setVisible(visible);
}

void MainWindow::setCancelMacroLabel(const QByteArray& caption, int width) {
    // The name shows as given, "&" included: as an access key it would take an Alt key from the
    // host while the macro runs.
    cancelMacroButton->setText(bytes::fromAnsi(caption).replace('&', "&&"));
    cancelMacroButton->resize(width, cancelMacroButton->height());
}

void MainWindow::setCancelAllButton(bool shown) {
    cancelAllButton->setEnabled(shown);
    cancelAllButton->setVisible(shown);
}

void MainWindow::focusGrid() {
    view_->setFocus();
}

// --- Auto refresh --------------------------------------------------------------------------

void MainWindow::autoRefreshClicked() {
    QAction* item = action("autoRefreshItem");
    if (refresh_->RefreshActive) {
        refresh_->stop();
        item->setText("Start auto refresh");
        return;
    }
    if (refresh_->start(refreshDialog()->execWith(refresh_->settingsText())))
        item->setText("Stop auto refresh");
}

void MainWindow::showCountdown(const QByteArray& text) {
    view_->showCornerText(text);
}

void MainWindow::clearCountdown() {
    view_->clearCornerText();
}

// --- File menu -------------------------------------------------------------------------------

// The dialog always asks, and the title gap goes for good.
void MainWindow::connectClicked() {
    session_->title().TitleGap.clear();
    openSession({}, true);
}

void MainWindow::disconnectClicked() {
    if (user_.confirm("Disconnect?"))
        session_->DisconnectSocket();
}

void MainWindow::exitClicked() {
    if (session_->connection().isConnected())
        session_->DisconnectSocket();
    close();
}

void MainWindow::saveConfigurationClicked() {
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

void MainWindow::restoreConfigurationClicked() {
    if (user_.confirm("Restore configuration from disk?"))
        loadConfiguration();
}

void MainWindow::changeTitleClicked() {
    const std::optional<QString> title = user_.input("Corvane", "Application title", windowIconText());
    if (title)
        setWindowIconText(*title);
}

// --- Edit menu -------------------------------------------------------------------------------

void MainWindow::redrawScreenClicked() {
    session_->sendFrom(SendOrigin::Redraw, "\n");
}

void MainWindow::repaintScreen() {
    captionChanged(TitleStatus::RedrawingCaption);
    view_->repaintAll();
    view_->flushDamage();
    view_->repaint();
    session_->showStatusLine();
}

void MainWindow::selectAllClicked() {
    selection_->selectAll();
}

void MainWindow::copyClicked() {
    ::copySelectionAsText(*selection_, clipboard_);
}

void MainWindow::pasteClicked() {
    MacroRecorder& recorder = recording_->recorder();
    const auto heard = [&recorder](const QByteArray& bytes) { recorder.pasted(bytes); };
    // Checked whole before a byte goes: a character the host cannot be sent is said, never
    // replaced.
    if (const std::optional<QString> refused = ::pasteClipboard(
            clipboard_, *session_, recorder.recording() ? heard : std::function<void(const QByteArray&)>()))
        user_.error(*refused);
}

void MainWindow::captureScreenClicked() {
    capture_.captureScreen(session_->screen(), user_);
}

void MainWindow::clearCaptureFileClicked() {
    capture_.clearCaptureFile(user_);
}

// --- Options menu ----------------------------------------------------------------------------

void MainWindow::keyboardClicked() {
    keyMapDialog()->exec();
}

void MainWindow::screenOptionsClicked() {
    if (const std::optional<QByteArray> type =
            screenOptions()->chooseScreenType(display_.settings().screenType)) {
        display_.setScreenType(*type);
        repaintScreen();
    }
}

void MainWindow::fontClicked() {
    // The configured face when this machine has it, otherwise the face the cells are drawn in
    // (the dialog cannot show a face it does not list), at the configured size.
    QFont current = view_->drawingFont();
    current.setFamily(QFontInfo(current).family());
    // Only fixed-pitch faces are offered: the grid is 80 cells of one width, and a proportional
    // face's wide letters would be cut. A proportional face of an old configuration opens the
    // dialog on the system's fixed face.
    if (!QFontDatabase::isFixedPitch(current.family()))
        current.setFamily(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    QFontDialog dialog(this);
    dialog.setOption(QFontDialog::MonospacedFonts);
    // The dialog lists its faces when it is made and applies the option at its next listing, which
    // choosing the writing system makes: the same one is chosen again.
    if (auto* writingSystem = dialog.findChild<QComboBox*>())
        emit writingSystem->activated(writingSystem->currentIndex());
    dialog.setCurrentFont(current);
    dialog.setWindowFlags(windowflags::FixedDialog);
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    display_.setScreenFont(bytes::toAnsi(chosen.family()), chosen.pointSize() > 0 ? chosen.pointSize() : 16);
    repaintScreen();
}

void MainWindow::hotspotsClicked() {
    hotspots_.toggle();
    action("hotspotsItem")->setText(QString::fromLatin1(hotspots_.caption()));
}

// --- Help menu -------------------------------------------------------------------------------

void MainWindow::helpTopicsClicked() {
    // Made at its first opening: its page is the costliest part of the window to build, and most
    // sessions never open it.
    if (!help_)
        help_ = new HelpWindow(this);
    help_->showTopic("Contents");
}

void MainWindow::readMessageLineClicked() {
    view_->announce(screentext::messageLineReading(session_->screen()));
}

void MainWindow::readCursorPositionClicked() {
    view_->announce(screentext::cursorReading(session_->screen()));
}

void MainWindow::aboutClicked() {
    aboutDialog()->setDeviceName(QString::fromLatin1(session_->deviceName()));
    aboutDialog()->exec();
}

// --- Keypad ----------------------------------------------------------------------------------

void MainWindow::sendKeypadKey(const QByteArray& name) {
    if (!functionKeyBytes(name).isEmpty()) // Exit only closes the keypad
        recording_->recorder().functionKey(name);
    session_->sendFrom(SendOrigin::Keypad, keypadSequence(name));
    session_->ProcessWindowsMessages();
    if (!keypad_->KeypadLocked)
        keypad_->hide();
}
