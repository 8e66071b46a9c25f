#include "refresh/refresh_dialog.h"

#include "common/bytes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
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
    upButton->setObjectName("UpDown1Up");
    upButton->setArrowType(Qt::UpArrow);
    downButton = new QToolButton(this);
    downButton->setObjectName("UpDown1Down");
    downButton->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {upButton, downButton}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(b);
    }
    connect(upButton, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(downButton, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// The field's text wins over position_, which only steps in when the text does not convert, as
// with an empty field. With 12 typed over a stored 10, the up arrow gives 13, not 11.
int UpDown::position() const {
    const std::optional<qint32> typed = bytes::toInt(bytes::toAnsi(buddy_->text()));
    return typed ? std::clamp<int>(*typed, min_, max_) : position_;
}

void UpDown::setPosition(int position) {
    // The clamp is what stops a step from wrapping: up from 999 asks for 1000 and writes 999
    // again.
    position_ = std::clamp(position, min_, max_);
    buddy_->setText(QString::number(position_));
}

void UpDown::stepBy(int steps) {
    setPosition(position() + steps);
}

// --- TRefreshForm ----------------------------------------------------------------------------

TRefreshForm::TRefreshForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("RefreshForm");
    setWindowTitle("Start auto refresh");
    setFixedSize(386, 499);

    Label1 = new QLabel("Refresh interval in seconds", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(24, 16, 337, 21);

    MaskEdit1 = new QLineEdit("0", this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setGeometry(24, 40, 57, 29);
    QFont bold = MaskEdit1->font();
    bold.setBold(true);
    MaskEdit1->setFont(bold);
    // Digits only, at most three: every text the field can hold is an interval of 0 to 999 or empty.
    MaskEdit1->setMaxLength(3);
    MaskEdit1->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), MaskEdit1));
    UpDown1 = new UpDown(MaskEdit1, 0, refresh_settings::MaxInterval, this);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setGeometry(81, 40, 19, 29);
    ZeroNote = new QLabel("0 = no auto refresh", this);
    ZeroNote->setObjectName("ZeroNote");
    ZeroNote->setGeometry(116, 44, 245, 21);

    RadioGroup1 = new QGroupBox("Function key to refresh with", this);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setGeometry(24, 84, 337, 233);
    auto* grid = new QGridLayout(RadioGroup1);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setSpacing(0);
    choices_ = new QButtonGroup(this);
    // Five columns filled top to bottom, left to right: six rows of choices.
    constexpr int columns = 5;
    constexpr int rows = (RefreshChoiceCount + columns - 1) / columns;
    for (int i = 0; i < RefreshChoiceCount; ++i) {
        auto* item = new QRadioButton(QString::fromLatin1(RefreshChoices()[static_cast<size_t>(i)].caption),
                                      RadioGroup1);
        item->setObjectName(QString("RadioGroup1Item%1").arg(i));
        grid->addWidget(item, i % rows, i / rows);
        choices_->addButton(item, i);
    }
    choice(RefreshChoiceF5)->setChecked(true);
    // toggled, not clicked: the arrow keys move the choice within the group too.
    connect(choices_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RadioGroup1Click();
    });

    Label2 = new QLabel("Macro", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(24, 333, 337, 21);
    ComboBox1 = new QComboBox(this); // not editable: a macro can only be chosen
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(24, 357, 337, 29);

    Okay = new QPushButton("Okay", this);
    Okay->setObjectName("Okay");
    Okay->setGeometry(24, 422, 145, 49);
    Okay->setDefault(true);
    connect(Okay, &QPushButton::clicked, this, &TRefreshForm::OkayClick);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setGeometry(216, 422, 145, 49);
    connect(Cancel, &QPushButton::clicked, this, &TRefreshForm::CancelClick);
}

QRadioButton* TRefreshForm::choice(int position) const {
    return qobject_cast<QRadioButton*>(choices_->button(position));
}

QByteArray TRefreshForm::execWith(const QByteArray& settings) {
    parmvar = settings;
    exec();
    return parmvar;
}

void TRefreshForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TRefreshForm::FormActivate() {
    const QList<QByteArray> names = macroNames ? macroNames() : QList<QByteArray>{};
    const RefreshFormState state = refreshFormActivate(parmvar, names);
    UpDown1->setPosition(state.interval);
    SelectedAction = state.selectedAction;
    ComboBox1->clear();
    for (const QByteArray& name : names)
        ComboBox1->addItem(bytes::fromAnsi(name), name); // the bytes themselves go back, not the caption
    ComboBox1->setCurrentIndex(state.macroIndex);
    MaskEdit1->setFocus();
    MaskEdit1->selectAll();
}

void TRefreshForm::RadioGroup1Click() {
    const int position = choices_->checkedId();
    if (position >= 0 && position < RefreshChoiceCount)
        SelectedAction = RefreshChoices()[static_cast<size_t>(position)].action;
}

void TRefreshForm::OkayClick() {
    std::optional<QByteArray> macro;
    if (ComboBox1->currentIndex() >= 0)
        macro = ComboBox1->currentData().toByteArray();
    parmvar = refreshFormResult(bytes::toAnsi(MaskEdit1->text()), SelectedAction, macro);
    accept();
}

void TRefreshForm::CancelClick() {
    parmvar = refresh_settings::Cancelled;
    reject();
}

// Esc means "do not start": it answers as Cancel does. Only the close box keeps the settings text
// that was handed in (and so starts auto refresh with the settings it had before).
void TRefreshForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
