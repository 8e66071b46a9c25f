#include "app/qt_user_port.h"

#include "common/window_flags.h"

#include <QApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>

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

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault) {
    QMessageBox box(icon, QString(), text, buttons, parent);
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

std::optional<QString> QtUserPort::input(const QString& caption, const QString& prompt, const QString& text) {
    QInputDialog box(parent_);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(text);
    box.setInputMode(QInputDialog::TextInput);
    fixDialog(box);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

void QtUserPort::beep() {
    QApplication::beep();
}
