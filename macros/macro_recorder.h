#pragma once

#include "common/clock.h"
#include "keyboard/key_dispatch.h"
#include "terminal/screen_buffer.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

// Records what the user does as lines of the macro language, so that the macro reads like one
// written by hand and runs unchanged:
//
// - the recording starts with a WAIT for the screen shown when it began (its first text of at
//   least 4 characters, from the top), so that a replay types nothing before that screen is there;
// - typed text (and pastes) become one SEND per run of typing; a run that the host did not echo
//   (a password) becomes INPUT with the prompt the screen shows left of it, so no secret is ever
//   written, and " (password)" behind a prompt that does not name one, so that the replay's box
//   hides what is typed;
// - keys become SEND %NAME with the function-key table's name, or SEND with their bytes when they
//   are printable text; a key the language cannot name is left out with a comment saying so;
// - after each attention key, once the host has answered and gone quiet, a WAIT for a text of the
//   new screen: the first run of at least 4 non-blank characters of the top row that changed;
// - a click that moves the cursor becomes GOTO, a hotspot the keys it sends, a macro run CALL.
//
// Each event is told before its bytes go out, so the screen still shows what the user saw. The
// host's passes and the clock decide what was echoed and when a screen has settled.
class MacroRecorder : public KeyObserver {
public:
    static constexpr int64_t QuietPeriodMs = 100;
    // Runs of non-blank characters shorter than this are too likely to show on other screens too.
    static constexpr int MinWaitText = 4;
    static constexpr const char* DefaultPrompt = "Password";

    MacroRecorder(const ScreenBuffer& screen, const Clock& clock);

    void start();
    bool recording() const { return recording_; }
    // Ends the recording: what is still open is decided from the screen as it is now. Returns the
    // macro's body lines.
    QList<QByteArray> finish();

    // KeyObserver
    void characterTyped(char ch) override;
    void keyAction(const QByteArray& action) override;
    void cursorMoved(int col, int row) override;

    // Paste: the bytes as they go to the host.
    void pasted(const QByteArray& bytes);
    // A function key by its table name, sent as an attention key (the keypad, a function-key
    // hotspot, the wheel's pages).
    void functionKey(const QByteArray& name);
    // A number hotspot: the number, then Enter.
    void numberChosen(const QByteArray& number);
    // A macro started by the user (a key or the Macro menu).
    void macroCalled(const QByteArray& name);

    // The end of a receive pass: the screen shows the host's latest answer.
    void hostPassed();
    // Looks at the clock: a host quiet for longer than the quiet period after a pass has answered.
    void poll();
    // When poll has something to decide, nullopt while nothing waits for the host to go quiet.
    std::optional<int64_t> nextPollAt() const;

    // The lines so far, with what is still open left out.
    QList<QByteArray> lines() const;

    // The function-key table's name for a byte sequence, empty when it has none.
    static QByteArray keyName(const QByteArray& bytes);
    // The WAIT line for a screen that followed `before`, or a comment when it shows no text to wait
    // for. Texts that contain one of `secrets` are passed over.
    static QByteArray waitLine(const ScreenBuffer& after, const QList<QByteArray>& before,
                               const QList<QByteArray>& secrets = {});
    // The prompt of an INPUT for text typed at (col, row): the row's text left of it, without its
    // dot leaders, from after the last wide gap; "Password" when there is none.
    static QByteArray promptLeftOf(const QList<QByteArray>& rows, int col, int row);
    // The INPUT line for text the host did not show, typed where `prompt` stands: the prompt always
    // asks for a password, so the box of the replay hides what is typed.
    static QByteArray secretInputLine(const QByteArray& prompt);
    // The WAIT for the first text of MinWaitText or more characters on the screen, from the top;
    // empty for a screen that shows none.
    static QByteArray screenWaitLine(const QList<QByteArray>& rows);
    // The screen's rows as text, one byte a cell, a blank for a cell never written.
    static QList<QByteArray> rowsOf(const ScreenBuffer& screen);

private:
    enum class Echo { Pending, Echoed, Hidden, Unknown };
    struct Typed {
        char ch;
        int cell;    // 0 to 1919, row * 80 + col
        char before; // the cell's byte when it was typed
        int passes;  // the host passes seen when it was typed
        Echo echo = Echo::Pending;
    };
    struct Entry {
        enum class Kind { Line, Run, Wait } kind = Kind::Line;
        QByteArray line;          // Line; the key's SEND for a Wait
        std::vector<Typed> typed; // Run
        QByteArray prompt;        // Run: the INPUT prompt; Wait: the WAIT line once decided
        bool open = true;         // Run: more typing may join; Wait: not decided yet
        QList<QByteArray> before; // Wait: the screen when the key went; Run: when typing began
        bool answered = false;    // Wait
        // Run: typing that began before the host had answered the key before it (a Tab, say) may
        // not go where the cursor stood; the host's echo tells where it went.
        bool settled = true;
    };

    void add(const QByteArray& line);
    // Every event but typing: the run of typing ends and an unsettled WAIT is decided now.
    void step();
    // An event after which the host may show another screen: whatever typing waits for its echo
    // is decided from the screen as it is, since later passes may be the answer to this event.
    void attention();
    void sendKeyBytes(const QByteArray& bytes);
    void sendAttention(const QByteArray& sendLine);
    void appendTyped(char ch);
    void lookForEchoes();
    void settle(Entry& run);
    void decideRun(Entry& run);
    void decide(Typed& t) const;
    void decideWait(Entry& e);
    QList<QByteArray> secrets() const;
    QList<QByteArray> render(const Entry& e) const;

    const ScreenBuffer& screen_;
    const Clock& clock_;
    bool recording_ = false;
    std::vector<Entry> entries_;
    int passes_ = 0;
    int passesAtStep_ = -1; // the passes seen when the last step other than typing was recorded
    int64_t lastPassMs_ = 0;
};
