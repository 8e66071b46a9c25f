#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>

class QListWidget;
class QPushButton;

// The About box: a borderless list of text lines over the width of the box, refilled each time the
// box is shown, and an OK button below it that closes it (as do Return, Escape and the close box).
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The seven lines of the box, in order. The notice line carries the version; with a profile,
    // the third line names it and its folder (elided in the middle when it is too wide, whole in
    // its tool tip); in a 5250 session with a device name, the fourth line names the device.
    QStringList lines() const;

    // For a run whose files live in a profile's folder (NAME empty: a folder given with --dir).
    void setProfile(const QString& name, const QString& folder);
    // The display device a 5250 session has asked the host for (empty: none, the fourth line stays
    // blank); the main window sets it each time the box opens.
    void setDeviceName(const QString& name) { deviceName_ = name; }

    void loadContents();
    void fitList();

    QListWidget* textList = nullptr;
    QPushButton* okButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont textFont(QFont font);
    QString profileLine() const;

    QString profileName_;
    QString profileFolder_;
    QString deviceName_;
};
