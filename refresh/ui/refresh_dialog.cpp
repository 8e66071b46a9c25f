#include "refresh/ui/refresh_dialog.h"

#include "common/bytes.h"
#include "common/ui/dialog_widgets.h"
#include "common/window_flags.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// --- UpDown ----------------------------------------------------------------------------------

UpDown::UpDown(QLineEdit* buddy, int min, int max, QWidget* parent)
    : QWidget(parent), buddy_(buddy), min_(min), max_(max), position_(min) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    upButton = new QToolButton(this);
    upButton->setObjectName("intervalStepperUp");
    upButton->setArrowType(Qt::UpArrow);
    upButton->setAccessibleName("Up");
    downButton = new QToolButton(this);
    downButton->setObjectName("intervalStepperDown");
    downButton->setArrowType(Qt::DownArrow);
    downButton->setAccessibleName("Down");
    for (QToolButton* b : {upButton, downButton}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(b);
    }
    connect(upButton, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(downButton, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

int UpDown::position() const {
    const std::optional<qint32> typed = bytes::toInt(bytes::toAnsi(buddy_->text()));
    return typed ? std::clamp<int>(*typed, min_, max_) : position_;
}

void UpDown::setPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    buddy_->setText(QString::number(position_));
}

void UpDown::stepBy(int steps) {
    setPosition(position() + steps);
}

// --- RefreshDialog ----------------------------------------------------------------------------

RefreshDialog::RefreshDialog(QWidget* parent) : QDialog(parent, windowflags::FixedDialog) {
    setObjectName("refreshDialog");
    setWindowTitle("Start auto refresh");
    setFixedSize(386, 499);

    using dialogwidgets::make;
    intervalLabel = make<QLabel>(this, "intervalLabel", {24, 16, 337, 21}, "Refresh interval in seconds");
    intervalField = make<QLineEdit>(this, "intervalField", {24, 40, 57, 29}, "0");
    intervalStepper = make<UpDown>(this, "intervalStepper", {81, 40, 19, 29}, intervalField, 0,
                                   refresh_settings::MaxInterval);
    ZeroNote = make<QLabel>(this, "ZeroNote", {116, 44, 245, 21}, "0 = no auto refresh");
    actionGroup = make<QGroupBox>(this, "actionGroup", {24, 84, 337, 233}, "Function key to refresh with");
    addChoices(); // before the controls below it: the Tab order is the order of making
    macroLabel = make<QLabel>(this, "macroLabel", {24, 333, 337, 21}, "Macro");
    macroChoice = make<QComboBox>(this, "macroChoice", {24, 357, 337, 29}); // a macro can only be chosen
    intervalField->setAccessibleName(intervalLabel->text());
    macroChoice->setAccessibleName(macroLabel->text());
    okButton = dialogwidgets::button(this, "okButton", "Okay", {24, 422, 145, 49}, &RefreshDialog::okClicked);
    okButton->setDefault(true);
    cancelButton = dialogwidgets::button(this, "cancelButton", "Cancel", {216, 422, 145, 49},
                                         &RefreshDialog::cancelClicked);

    QFont bold = intervalField->font();
    bold.setBold(true);
    intervalField->setFont(bold);
    // Digits only, at most three: every text the field can hold is an interval of 0 to 999 or empty.
    intervalField->setMaxLength(3);
    intervalField->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), intervalField));
}

// The choices of the action, in five columns filled top to bottom, left to right.
void RefreshDialog::addChoices() {
    auto* grid = new QGridLayout(actionGroup);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setSpacing(0);
    choices_ = new QButtonGroup(this);
    constexpr int columns = 5;
    constexpr int rows = (RefreshChoiceCount + columns - 1) / columns;
    for (int i = 0; i < RefreshChoiceCount; ++i) {
        auto* item = new QRadioButton(QString::fromLatin1(RefreshChoices()[static_cast<size_t>(i)].caption),
                                      actionGroup);
        item->setObjectName(QString("actionItem%1").arg(i));
        grid->addWidget(item, i % rows, i / rows);
        choices_->addButton(item, i);
    }
    choice(RefreshChoiceF5)->setChecked(true);
    // toggled, not clicked: the arrow keys move the choice within the group too.
    connect(choices_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            actionClicked();
    });
}

QRadioButton* RefreshDialog::choice(int position) const {
    return qobject_cast<QRadioButton*>(choices_->button(position));
}

QByteArray RefreshDialog::execWith(const QByteArray& settings) {
    settingsText_ = settings;
    exec();
    return settingsText_;
}

void RefreshDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    loadContents();
}

void RefreshDialog::loadContents() {
    const QList<QByteArray> names = macroNames ? macroNames() : QList<QByteArray>{};
    const RefreshDialogState state = refreshDialogState(settingsText_, names);
    intervalStepper->setPosition(state.interval);
    SelectedAction = state.selectedAction;
    macroChoice->clear();
    for (const QByteArray& name : names)
        macroChoice->addItem(bytes::fromAnsi(name), name); // the bytes themselves go back, not the caption
    macroChoice->setCurrentIndex(state.macroIndex);
    intervalField->setFocus();
    intervalField->selectAll();
}

void RefreshDialog::actionClicked() {
    const int position = choices_->checkedId();
    if (position >= 0 && position < RefreshChoiceCount)
        SelectedAction = RefreshChoices()[static_cast<size_t>(position)].action;
}

void RefreshDialog::okClicked() {
    std::optional<QByteArray> macro;
    if (macroChoice->currentIndex() >= 0)
        macro = macroChoice->currentData().toByteArray();
    settingsText_ = refreshDialogResult(bytes::toAnsi(intervalField->text()), SelectedAction, macro);
    accept();
}

void RefreshDialog::cancelClicked() {
    reject();
}

// Cancel, Esc and the close box all come here: a dialog closed without Okay never starts
// anything.
void RefreshDialog::reject() {
    settingsText_ = refresh_settings::Cancelled;
    QDialog::reject();
}
