/*
 * Runs one recording at a time from a single menu item whose caption switches between start and
 * stop. Starting prompts until a name is accepted; stopping turns the recorder's lines into a
 * macro in the file and reloads the menu, or puts them on the clipboard if saving fails. In
 * between, the end of each receive pass goes to the recorder, and a timer polls it at the times it
 * asks for.
 */
#include "macros/ui/record_macro_command.h"

#include "common/bytes.h"
#include "macros/macro_file.h"
#include "macros/ui/macro_menu.h"

#include <QFile>

#include <algorithm>

RecordMacroCommand::RecordMacroCommand(const ScreenBuffer& screen, const Clock& clock, UserPort& user,
                                       MacroMenu& menu, QObject* parent)
    : QObject(parent), recorder_(screen, clock), clock_(clock), user_(user), menu_(menu),
      item_(new QAction(QString::fromLatin1(RecordCaption), this)) {
    item_->setObjectName("recordMacroItem");
    connect(item_, &QAction::triggered, this, &RecordMacroCommand::toggle);
    // Single shot, because each timeout polls and then arms the timer afresh for whatever time the
    // recorder names next.
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        recorder_.poll();
        schedulePoll();
    });
    menu_.setTrailingItem(item_);
}

void RecordMacroCommand::toggle() {
    if (recording())
        stop();
    else
        start();
}

bool RecordMacroCommand::start() {
    if (recording())
        return true;
    QString typed;
    for (;;) {
        const std::optional<QString> answer =
            user_.input("Record macro", "Name of the new macro (letters, digits and blanks):", typed);
        if (!answer)
            return false;
        typed = *answer;
        // The file as it is now: a name taken meanwhile by an edit is refused as well.
        QFile file(filePath);
        // Stays empty when the file cannot be opened, which the name check can tell from a file
        // with no content.
        std::optional<QByteArray> content;
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        const std::optional<QString> problem = macrofile::newNameProblem(typed, content);
        if (!problem)
            break;
        user_.error(*problem);
    }
    name_ = bytes::toAnsi(typed.trimmed());
    recorder_.start();
    item_->setText(QString::fromLatin1(StopCaption));
    if (recordingChanged)
        recordingChanged(true);
    return true;
}

void RecordMacroCommand::stop() {
    if (!recording())
        return;
    // Stopped before the recorder finishes, so that no poll comes due for a recording that has
    // ended.
    pollTimer_.stop();
    const QList<QByteArray> lines = recorder_.finish();
    item_->setText(QString::fromLatin1(RecordCaption));
    if (recordingChanged)
        recordingChanged(false);
    QString why;
    if (macrofile::addMacro(filePath, name_, lines, &why)) {
        menu_.reloadFromMacroFile();
        // Lines starting with '*' do not count: of five lines with two such, three are statements.
        const auto statements = std::count_if(lines.begin(), lines.end(),
                                              [](const QByteArray& line) { return !line.startsWith('*'); });
        // Kept whole all the same: the user can cut it into macros that CALL each other.
        if (statements > MacroLineStore::LinesPerLevel)
            user_.info("The macro " + bytes::fromAnsi(name_) + " has " + QString::number(statements) +
                       " statements, and a macro runs at most " +
                       QString::number(MacroLineStore::LinesPerLevel) +
                       ": cut it into macros that CALL each other before running it.");
        return;
    }
    QByteArray text = "MACRO " + name_ + "\r\n";
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    if (setClipboardText)
        setClipboardText(bytes::fromAnsi(text));
    user_.error("Unable to save the macro " + bytes::fromAnsi(name_) + " to " + filePath + ": " + why +
                "\rThe recorded macro is on the clipboard.");
}

void RecordMacroCommand::hostPassed() {
    if (!recording())
        return;
    recorder_.hostPassed();
    schedulePoll();
}

void RecordMacroCommand::schedulePoll() {
    const std::optional<int64_t> at = recorder_.nextPollAt();
    if (!at) {
        pollTimer_.stop();
        return;
    }
    // A time already past gives 0, so the poll runs from the event loop at once. One 90 seconds
    // off waits 60, polls, and is then armed for the rest.
    pollTimer_.start(static_cast<int>(std::clamp<int64_t>(*at - clock_.nowMs(), 0, 60'000)));
}
