#pragma once

#include <QByteArray>
#include <QString>

// Text that a program prints to an operator's terminal. What a host put on its screen, a line of a
// file or an error string may hold control characters, and a terminal acts on them: CR and BS
// overwrite what was printed, ESC and the C1 controls (OSC, DCS, CSI as U+009B ...) start
// sequences that retitle, reprogram or query the terminal. Every control character is therefore
// shown as a backslash, an x and two lower-case hexadecimal digits ("\x1b", "\x9d"), the way a
// trace writes a byte; everything else stays as it is.
namespace terminaltext {

// Control characters: U+0000 to U+001F, U+007F and the C1 range U+0080 to U+009F.
bool isControl(QChar ch);

// `text` with every control character written as \xHH.
QString visible(const QString& text);

// A compact JSON text (as QJsonDocument writes it, UTF-8) with DEL and the C1 controls escaped as
// \u007f ... \u009f too: JSON escapes only U+0000 to U+001F itself, and a terminal in UTF-8 mode
// acts on a C1 control however it is encoded. What the JSON means is unchanged.
QByteArray jsonWithControlsEscaped(const QByteArray& json);

} // namespace terminaltext
