#include "settings/connect_dialog.h"

#include "common/bytes.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const kPrompt = "AS/400 name or TCP/IP address";
const char* const kRequired = "Name or address is required";
} // namespace

TConnectForm::TConnectForm(UserPort& user, QWidget* parent, const QString& hostListPath)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      user_(user), hosts_(hostListPath) {
    setObjectName("ConnectForm");
    setWindowTitle("Connect to AS/400");
    setFixedSize(334, 217);

    Label1 = new QLabel(kPrompt, this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(16, 8, 297, Label1->sizeHint().height());

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    // The list shows the file as read; Enter must not add the typed text to it.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(16, 32, 297, ComboBox1->sizeHint().height());
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);

    Button1 = new QPushButton("Connect", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(16, 176, 57, 33);
    connect(Button1, &QPushButton::clicked, this, &TConnectForm::Button1Click);

    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(96, 176, 57, 33);
    connect(Button2, &QPushButton::clicked, this, &TConnectForm::Button2Click);
}

int TConnectForm::exec() {
    return QDialog::exec();
}

// The close box and Esc end the dialog like Cancel.
void TConnectForm::reject() {
    done(ResultCancel);
}

QByteArray TConnectForm::hostText() const {
    return bytes::toAnsi(ComboBox1->currentText());
}

void TConnectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TConnectForm::FormActivate() {
    Label1->setText(kPrompt);
    ComboBox1->clear();
    ComboBox1->clearEditText();
    HostList::ReadStatus status = HostList::ReadStatus::Read;
    entries_ = hosts_.read(&status);
    listUnreadable_ = status == HostList::ReadStatus::Unreadable;
    for (const QByteArray& entry : entries_)
        ComboBox1->addItem(bytes::fromAnsi(entry));
    if (!entries_.isEmpty())
        ComboBox1->setEditText(bytes::fromAnsi(entries_.first()));
    ComboBox1->setFocus();
    ComboBox1->lineEdit()->selectAll();
}

void TConnectForm::Button1Click() {
    const QByteArray text = hostText();
    // Only a truly empty text is refused: blanks pass, and the host list gets an empty first line
    // that its next reading skips.
    if (text.isEmpty()) {
        user_.beep();
        Label1->setText(kRequired);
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
    if (!hosts_.write(text, entries_, &reason)) {
        user_.error(QStringLiteral("Unable to save the host list %1: %2").arg(hosts_.path(), reason));
        return;
    }
    done(ResultConnect);
}

void TConnectForm::Button2Click() {
    done(ResultCancel);
}

bool TConnectForm::ComboBox1KeyPress(char key) {
    if (key != '\r')
        return false;
    Button1->click();
    return true;
}

bool TConnectForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the main keyboard and on the numeric keypad both type CR.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && ComboBox1KeyPress('\r'))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
