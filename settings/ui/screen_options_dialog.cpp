#include "settings/ui/screen_options_dialog.h"

#include "common/ui/dialog_widgets.h"
#include "common/window_flags.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ScreenOptionsDialog::ScreenOptionsDialog(QWidget* parent) : QDialog(parent, windowflags::FixedDialog) {
    setObjectName("screenOptionsDialog");
    setWindowTitle("Corvane screen options");
    setFixedSize(250, 177);

    using dialogwidgets::make;
    screenTypeGroup = make<QGroupBox>(this, "screenTypeGroup", {16, 16, 209, 73}, "Select screen type");
    greenItem = make<QRadioButton>(screenTypeGroup, "greenItem", {}, "S1  Green screen");
    windowsItem = make<QRadioButton>(screenTypeGroup, "windowsItem", {}, "S2  Windows screen");
    auto* column = new QVBoxLayout(screenTypeGroup);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(0);
    column->addWidget(greenItem);
    column->addWidget(windowsItem);
    items_ = new QButtonGroup(this);
    items_->addButton(greenItem, 0);
    items_->addButton(windowsItem, 1);
    greenItem->setChecked(true);
    // toggled, not clicked: arrow keys move the choice within the group too.
    connect(items_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            screenTypeClicked();
    });

    okButton =
        dialogwidgets::button(this, "okButton", "&Okay", {16, 112, 81, 49}, &ScreenOptionsDialog::okClicked);
    cancelButton = dialogwidgets::button(this, "cancelButton", "&Cancel", {128, 112, 97, 49},
                                         &ScreenOptionsDialog::cancelClicked);
}

std::optional<QByteArray> ScreenOptionsDialog::chooseScreenType(const QByteArray& current) {
    screenType_ = current;
    exec();
    const QByteArray chosen = screenType_;
    if (chosen == current)
        return std::nullopt;
    return chosen;
}

void ScreenOptionsDialog::screenTypeClicked() {
    if (greenItem->isChecked())
        chosenScreenType = "S1";
    else if (windowsItem->isChecked())
        chosenScreenType = "S2";
}

void ScreenOptionsDialog::okClicked() {
    screenType_ = chosenScreenType;
    accept();
}

// screenType_ still holds the type handed in, so nothing changes; the close box and Esc reject the
// dialog the same way.
void ScreenOptionsDialog::cancelClicked() {
    reject();
}
