#include "app/qt_user_port.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

// Messages break their lines with a CR, as the system writes them; the box breaks at LF.
static QString shown(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
}

void QtUserPort::error(const QString& text) {
    QMessageBox::critical(parent_, QString(), shown(text), QMessageBox::Ok);
}

void QtUserPort::info(const QString& text) {
    QMessageBox::information(parent_, QString(), shown(text), QMessageBox::Ok);
}

bool QtUserPort::confirm(const QString& text) {
    return QMessageBox::question(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int QtUserPort::choose(const QString& text, const QStringList& answers) {
    QMessageBox box(QMessageBox::Warning, QString(), shown(text), QMessageBox::NoButton, parent_);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers)
        buttons.append(box.addButton(answer, QMessageBox::AcceptRole));
    if (!buttons.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.first());
    }
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? 0 : static_cast<int>(chosen);
}

std::optional<QString> QtUserPort::input(const QString& caption, const QString& prompt, const QString& text) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

void QtUserPort::beep() {
    QApplication::beep();
}
