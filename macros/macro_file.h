#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The macro file: named macros, one statement a line, in corvane.mac in the current directory. It
// is read again for every run, so an edited macro takes effect at its next run; only the menu
// needs a reload to show added or renamed macros.
namespace macrofile {

inline constexpr const char* FileName = "corvane.mac";
// A trimmed line longer than this is no statement: a macro that holds one is refused whole.
inline constexpr qsizetype MaxLineLength = 4096;
// Boxes show at most this much of a line or a name, then "...".
inline constexpr qsizetype ShownLength = 200;

// `text` as a box shows it: at most ShownLength bytes, "..." after a longer one.
QString shown(const QByteArray& text);

// The lookup key of a requested name: upper-cased (a to z only), trimmed, and its first "&"
// removed, since menu captions may carry an access-key marker that is not part of the name.
QByteArray lookupKey(const QByteArray& name);

// The name a line declares when it is a header (its first five bytes upper-cased are "MACRO"):
// the rest, trimmed, cut before its first comma (room for a description), trimmed again. It may
// come out empty: such a header still ends the macro before it. nullopt for any other line.
std::optional<QByteArray> headerName(const QByteArray& trimmedLine);

// What one read of the file gives.
struct Scan {
    // The file could be read and holds at least one header (named or not). The Macro menu is shown
    // after a read exactly then, or after any read that builds the menu.
    bool anyHeader = false;
    // Every header name in file order, spelled as written, empty names left out.
    QList<QByteArray> names;
    // The body lines of every section whose name matches the key, in file order, trimmed. Empty
    // for an empty key. A header's name is matched through the same key, so a macro whose header
    // carries an access-key marker ("MACRO &Logon") runs from its own menu item.
    QList<QByteArray> lines;
    // The number in the file (1 for the first line) of the first line of those sections that is
    // longer than MaxLineLength once trimmed; 0 when there is none. Such a line is neither a
    // statement nor a header, wherever it stands.
    int overlongLine = 0;
    // The line of the file (1-based, as an editor counts) that each of `lines` stands on.
    QList<int> lineNumbers;
};

// Reads file content (nullopt: the file could not be opened, which is not an error) for `key`, a
// lookup key as made above. Lines above the first header, empty lines and comments ("*" first)
// belong to no macro.
Scan scan(const std::optional<QByteArray>& content, const QByteArray& key);

// One read of the macro file: its content, or none (a missing file, which is no error), or the
// reason why a file that is there cannot be read.
struct FileRead {
    std::optional<QByteArray> content;
    QString unreadable;

    FileRead(std::optional<QByteArray> bytes = std::nullopt) : content(std::move(bytes)) {}
    FileRead(const QByteArray& bytes) : content(bytes) {}
    static FileRead unreadableBecause(const QString& reason) {
        FileRead read;
        read.unreadable = reason;
        return read;
    }
};

// Reads corvane.mac in the current directory.
FileRead readFile();

// "The macro file corvane.mac cannot be read: REASON"
QString unreadableMessage(const QString& reason);

// Why a name cannot be given to a new macro, nullopt when it can: a name is letters, digits and
// blanks, and no macro of the file (`content`, nullopt for no file) may bear it already.
std::optional<QString> newNameProblem(const QString& name, const std::optional<QByteArray>& content);

// Whether an INPUT's prompt asks for a secret, so that what is typed is hidden as in a password
// field: it holds one of the words password, passwd, passphrase or PIN, in any letter case.
bool promptAsksForSecret(const QByteArray& prompt);

// The line end a file uses: that of its first line (CR LF, LF or CR), CR LF when it has none yet.
QByteArray lineEndOf(const QByteArray& content);

// The file with a new macro added: the old content byte for byte (its line ends, and a last line
// without one, which gets one), then the header, the lines and a blank line, with the line end
// the file already uses. Whatever stands from a Ctrl+Z on, which no reader ever sees, moves behind
// the new macro.
QByteArray withMacroAdded(const QByteArray& content, const QByteArray& name, const QList<QByteArray>& lines);

// Adds a macro to the file at `path`, written to a temporary file that is renamed over the old
// one. A file that is there but cannot be read is left alone. False, with the reason, on failure.
bool addMacro(const QString& path, const QByteArray& name, const QList<QByteArray>& lines, QString* error);

} // namespace macrofile

// The per-level line storage the interpreter runs from: 50 nesting levels of 200 lines, addressed
// by level 1 to 50 and line 1 to 200 (the numbers a user reads in a message). Out-of-range
// addresses read as empty and store nothing. A level's slots come into being as far as a macro
// has filled them: the 10,000 slots of every level would otherwise be held by each session from
// its start, for macros that most sessions never nest.
class MacroLineStore {
public:
    static constexpr int Levels = 50;
    static constexpr int LinesPerLevel = 200;

    // Fills a level with the lines of one macro. A macro longer than the level holds is refused
    // whole (false, count 0): running its first 200 lines only would do half a job silently.
    bool load(int level, const QList<QByteArray>& lines);
    int MacroLineCount(int level) const { return validLevel(level) ? counts_[level - 1] : 0; }
    void setMacroLineCount(int level, int count);
    // Takes a line out of its slot, leaving the slot empty.
    QByteArray take(int level, int line);
    // The line in a slot, left in place (for tests and diagnostics).
    const QByteArray& MacroLines(int level, int line) const;

    static bool validLevel(int level) { return level >= 1 && level <= Levels; }
    static bool validLine(int line) { return line >= 1 && line <= LinesPerLevel; }

private:
    // The slots of a level filled so far; a slot past its end reads as empty.
    std::array<std::vector<QByteArray>, Levels> lines_;
    int counts_[Levels] = {};
};
