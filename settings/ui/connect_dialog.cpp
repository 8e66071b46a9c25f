#include "settings/ui/connect_dialog.h"

#include "common/bytes.h"
#include "common/ui/dialog_widgets.h"
#include "common/window_flags.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace {
const char* const kPrompt = "AS/400 name or TCP/IP address";
const char* const kRequired = "Name or address is required";
} // namespace

ConnectDialog::ConnectDialog(UserPort& user, QWidget* parent, const QString& hostListPath)
    : QDialog(parent, windowflags::FixedDialog), user_(user), hosts_(hostListPath) {
    setObjectName("connectDialog");
    setWindowTitle("Connect to AS/400");
    setFixedSize(334, 217);

    using dialogwidgets::make;
    hostLabel = make<QLabel>(this, "hostLabel", {}, kPrompt);
    hostLabel->setGeometry(16, 8, 297, hostLabel->sizeHint().height());
    hostField = make<QComboBox>(this, "hostField", {});
    connectButton = dialogwidgets::button(this, "connectButton", "Connect", {16, 176, 57, 33},
                                          &ConnectDialog::connectButtonClicked);
    cancelButton = dialogwidgets::button(this, "cancelButton", "Cancel", {96, 176, 57, 33},
                                         &ConnectDialog::cancelButtonClicked);

    hostField->setEditable(true);
    hostField->setAccessibleName(kPrompt);
    hostField->lineEdit()->setAccessibleName(kPrompt);
    // The list shows the file as read; Enter must not add the typed text to it.
    hostField->setInsertPolicy(QComboBox::NoInsert);
    hostField->setGeometry(16, 32, 297, hostField->sizeHint().height());
    hostField->installEventFilter(this);
    hostField->lineEdit()->installEventFilter(this);
}

int ConnectDialog::exec() {
    return QDialog::exec();
}

// The close box and Esc end the dialog like Cancel.
void ConnectDialog::reject() {
    done(ResultCancel);
}

QByteArray ConnectDialog::hostText() const {
    return bytes::toAnsi(hostField->currentText());
}

void ConnectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        loadContents();
}

void ConnectDialog::loadContents() {
    hostLabel->setText(kPrompt);
    hostField->clear();
    hostField->clearEditText();
    HostList::ReadStatus status = HostList::ReadStatus::Read;
    listRead_ = hosts_.readContent(&status).value_or(QByteArray());
    listUnreadable_ = status == HostList::ReadStatus::Unreadable;
    const QList<QByteArray> offered = HostList::entriesOf(listRead_, HostList::Offered);
    QStringList shown;
    shown.reserve(offered.size());
    for (const QByteArray& entry : offered)
        shown.append(bytes::fromAnsi(entry));
    hostField->addItems(shown);
    if (!offered.isEmpty())
        hostField->setEditText(shown.first());
    hostField->setFocus();
    hostField->lineEdit()->selectAll();
}

void ConnectDialog::connectButtonClicked() {
    const QByteArray text = hostText();
    // Only a truly empty text is refused: blanks pass, and the host list gets an empty first line
    // that its next reading skips.
    if (text.isEmpty()) {
        user_.beep();
        hostLabel->setText(kRequired);
        return;
    }
    // A list that could not be read shows empty; writing it back would replace the user's hosts
    // with this one name. It is left alone, that is said, and the connection goes ahead. It is
    // looked at again now, in case it became unreadable while the dialog was open.
    if (!listUnreadable_) {
        HostList::ReadStatus status = HostList::ReadStatus::Read;
        hosts_.read(&status);
        listUnreadable_ = status == HostList::ReadStatus::Unreadable;
    }
    if (listUnreadable_) {
        user_.error(hosts_.unreadableMessage());
        done(ResultConnect);
        return;
    }
    QString reason;
    if (!hosts_.write(text, HostList::entriesOf(listRead_), &reason)) {
        user_.error(QStringLiteral("Unable to save the host list %1: %2").arg(hosts_.path(), reason));
        return;
    }
    done(ResultConnect);
}

void ConnectDialog::cancelButtonClicked() {
    done(ResultCancel);
}

bool ConnectDialog::hostFieldKeyTyped(char key) {
    if (key != '\r')
        return false;
    connectButton->click();
    return true;
}

bool ConnectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the main keyboard and on the numeric keypad both type CR.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && hostFieldKeyTyped('\r'))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
