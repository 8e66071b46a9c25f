#pragma once

#include "common/user_port.h"
#include "settings/host_list.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;

// The connect dialog: offers the hosts used before, most recent first, and accepts a name or
// dotted address typed in. exec() gives 1 for Connect and 2 for Cancel or the close box; the text
// as typed is hostText() in both cases. Made once and shown again for every connection that needs
// a host.
class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultConnect = 1;
    static constexpr int ResultCancel = 2;

    explicit ConnectDialog(UserPort& user, QWidget* parent = nullptr,
                           const QString& hostListPath = QStringLiteral("CORVANE.HST"));

    int exec() override;
    void reject() override;

    // The combo box's text exactly as typed, not trimmed, as Windows-1252 bytes.
    QByteArray hostText() const;

    // Runs at each showing: resets the label and reloads the list from the file.
    void loadContents();
    void connectButtonClicked();
    void cancelButtonClicked();
    // Enter (CR) clicks Connect and is swallowed: true. Any other key goes on to the combo box.
    bool hostFieldKeyTyped(char key);

    QLabel* hostLabel = nullptr;
    QComboBox* hostField = nullptr;
    QPushButton* connectButton = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UserPort& user_;
    HostList hosts_;
    // The file as read at the last showing; the combo box shows its first HostList::Offered
    // entries. Its entries, all of them, are what Connect writes back, and it is not changed until
    // the next showing reads the file again.
    QByteArray listRead_;
    // The file stood there at the showing but could not be read: Connect must not write over it.
    bool listUnreadable_ = false;
};
