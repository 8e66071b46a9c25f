#pragma once

#include <QString>

#include <optional>

// Where the program keeps its files. They are opened by their bare names (CORVANE.CFG,
// CORVANE.HST, corvane.mac, CORVANE.SCR, CORVANE.PEM, CORVANE.TRUST), so the folder that holds
// them is the working directory: a profile is entered once at start-up, before any of them is
// read, and every later open and every rename of a written file stays inside it.
namespace profile {

// Why NAME cannot name a profile, or nullopt when it can. A name is one folder under the
// profiles' folder: a slash, "..", a lone "." or a control character would reach outside it or
// make a name nobody can type back.
std::optional<QString> nameProblem(const QString& name);

// The folder of the profile NAME: XDG_CONFIG_HOME/corvane/NAME, or HOME/.config/corvane/NAME
// when XDG_CONFIG_HOME is unset, empty or not absolute (such a value is to be ignored).
QString folderOf(const QString& name, const QString& xdgConfigHome, const QString& home);

// The same from the environment of this process.
QString folderOf(const QString& name);

// Makes FOLDER when it is missing (with every missing parent, mode 0700: the host list and the
// trusted certificates are nobody else's business), checks that it is a folder the program may
// write in, and makes it the working directory. Returns nullopt on success, else the text for
// the user ("The profile folder FOLDER cannot be used: REASON."); the working directory is then
// unchanged.
std::optional<QString> enter(const QString& folder);

// After a failed enter: makes the working directory an empty folder that is then removed, so
// the program runs with its defaults (every file it looks for is missing) and every file it
// would write fails and is reported, instead of landing in the folder it was started from.
// Returns false when even that could not be done.
bool enterNowhere();

// Why the files written into FOLDER are not the user's alone, as ssh says of its own files:
// someone else may write in it, so could put a link or a file of their own where Corvane writes
// (Corvane never writes through such a link, but the file could be replaced behind its back), or
// it belongs to another user. The text names the folder and what to do; nullopt when the folder
// is the user's own and nobody else may write in it.
std::optional<QString> unsafeFolder(const QString& folder);

// The same, said once per folder in a process: a later call for a folder already said (or for
// one that was safe) gives nullopt. Called on one thread only.
std::optional<QString> unsafeFolderNotice(const QString& folder);

} // namespace profile
