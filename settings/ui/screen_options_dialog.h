#pragma once

#include <QByteArray>
#include <QDialog>

#include <optional>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The screen options dialog: picks the green screen ("S1") or the windows screen ("S2"). The
// screen type goes in and comes out through `screenType_`; Okay puts the type last clicked in the radio
// group there, Cancel and the close box leave what was handed in. The radio group remembers its own
// choice between openings and is never set from the current type.
class ScreenOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScreenOptionsDialog(QWidget* parent = nullptr);

    // The main window's Options > Screen: hands `current` in, shows the dialog modally and gives
    // the type it hands back, only when that differs from `current` (the caller then switches the
    // background and redraws); nullopt when nothing changes.
    std::optional<QByteArray> chooseScreenType(const QByteArray& current);

    void screenTypeClicked();
    void okClicked();
    void cancelClicked();

    // Carries the screen type into and out of the dialog.
    QByteArray screenType_;
    // The type of the item selected in the radio group: "S1" until another item is clicked.
    QByteArray chosenScreenType = "S1";

    QGroupBox* screenTypeGroup = nullptr;
    QRadioButton* greenItem = nullptr;
    QRadioButton* windowsItem = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    QButtonGroup* items_ = nullptr;
};
