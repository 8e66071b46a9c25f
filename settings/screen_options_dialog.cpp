#include "settings/screen_options_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

Tdspopt::Tdspopt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("dspopt");
    setWindowTitle("Corvane screen options");
    setFixedSize(250, 177);

    RadioGroup1 = new QGroupBox("Select screen type", this);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setGeometry(16, 16, 209, 73);
    greenItem = new QRadioButton("S1  Green screen", RadioGroup1);
    greenItem->setObjectName("RadioGroup1Item0");
    windowsItem = new QRadioButton("S2  Windows screen", RadioGroup1);
    windowsItem->setObjectName("RadioGroup1Item1");
    auto* column = new QVBoxLayout(RadioGroup1);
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
            RadioGroup1Click();
    });

    DspOkay = new QPushButton("&Okay", this);
    DspOkay->setObjectName("DspOkay");
    DspOkay->setGeometry(16, 112, 81, 49);
    connect(DspOkay, &QPushButton::clicked, this, &Tdspopt::DspOkayClick);

    DspCancel = new QPushButton("&Cancel", this);
    DspCancel->setObjectName("DspCancel");
    DspCancel->setGeometry(128, 112, 97, 49);
    connect(DspCancel, &QPushButton::clicked, this, &Tdspopt::DspCancelClick);
}

std::optional<QByteArray> Tdspopt::chooseScreenType(const QByteArray& current) {
    parmvar = current;
    exec();
    const QByteArray chosen = parmvar;
    if (chosen == current)
        return std::nullopt;
    return chosen;
}

void Tdspopt::RadioGroup1Click() {
    if (greenItem->isChecked())
        DialogScreenType = "S1";
    else if (windowsItem->isChecked())
        DialogScreenType = "S2";
}

void Tdspopt::DspOkayClick() {
    parmvar = DialogScreenType;
    accept();
}

// parmvar still holds the type handed in, so nothing changes; the close box and Esc reject the
// dialog the same way.
void Tdspopt::DspCancelClick() {
    reject();
}
