#include "app/qt_user_port.h"

#include "common/window_flags.h"

#include <QApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Messages break their lines with a CR, as the system writes them; the box breaks at LF.
QString shown(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
}

// A box of the size its contents ask for, with a close box only, as every dialog here.
void fixDialog(QDialog& box) {
    box.setWindowFlags(windowflags::FixedDialog);
    // The input box builds its layout only when it is first asked for its size.
    (void)box.sizeHint();
    if (QLayout* layout = box.layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Every box is titled with the program's name as it is written; an empty title would be the
// toolkit's application name, the lower-case name of the binary.
const QString kBoxTitle = QStringLiteral("Corvane");

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault) {
    QMessageBox box(icon, kBoxTitle, text, buttons, parent);
    box.setDefaultButton(byDefault);
    fixDialog(box);
    return box.exec();
}

} // namespace

void QtUserPort::error(const QString& text) {
    showBox(parent_, QMessageBox::Critical, shown(text), QMessageBox::Ok, QMessageBox::Ok);
}

void QtUserPort::info(const QString& text) {
    showBox(parent_, QMessageBox::Information, shown(text), QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUserPort::confirm(const QString& text) {
    return showBox(parent_, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

int QtUserPort::choose(const QString& text, const QStringList& answers) {
    QMessageBox box(QMessageBox::Warning, kBoxTitle, shown(text), QMessageBox::NoButton, parent_);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers)
        buttons.append(box.addButton(answer, QMessageBox::AcceptRole));
    if (!buttons.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.first());
    }
    fixDialog(box);
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? 0 : static_cast<int>(chosen);
}

std::optional<QString> QtUserPort::input(const QString& caption, const QString& prompt, const QString& text,
                                         InputKind kind) {
    QInputDialog box(parent_);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(text);
    box.setInputMode(QInputDialog::TextInput);
    // Dots for what is typed; the field also refuses to copy it out.
    if (kind == InputKind::Secret)
        box.setTextEchoMode(QLineEdit::Password);
    fixDialog(box);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

void QtUserPort::beep() {
    QApplication::beep();
}
