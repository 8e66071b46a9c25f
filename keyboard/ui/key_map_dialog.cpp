#include "keyboard/ui/key_map_dialog.h"

#include "common/bytes.h"
#include "common/ui/dialog_widgets.h"
#include "common/user_port.h"
#include "common/window_flags.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kModifiersHeading = "Modifer(s)";
const char* const kKeysHeading = "Keyboard key";
const char* const kFunctionsHeading = "AS/400 function or macro";

// The three columns, left to right, and the dialog's width. The columns share the 404 pixels of
// the dialog as long as their bold headings fit; a heading that would be cut (a larger font, a
// wider face) widens its column and the dialog with it.
struct ColumnWidths {
    int modifiers, keys, functions, dialog;
};

ColumnWidths columnWidths(const QFont& dialogFont) {
    QFont bold = dialogFont;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Room for the frame around the title.
    const auto heading = [&](const char* text) {
        return metrics.horizontalAdvance(QLatin1String(text)) + 12;
    };
    constexpr int margins = 8 + 7 + 7 + 8, width = 404;
    ColumnWidths w{};
    w.modifiers = std::max(80, heading(kModifiersHeading));
    w.functions = std::max(164, heading(kFunctionsHeading));
    w.keys = std::max(heading(kKeysHeading), width - margins - w.modifiers - w.functions);
    w.dialog = margins + w.modifiers + w.keys + w.functions;
    return w;
}

QGroupBox* column(const char* heading, QWidget* parent, const QRect& geometry) {
    auto* box = new QGroupBox(QString::fromLatin1(heading), parent);
    box->setGeometry(geometry);
    box->setStyleSheet("QGroupBox { font-weight: bold; }");
    return box;
}

QComboBox* pickList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(false); // the user picks, never types
    list->setMaxVisibleItems(15);
    // The heading's bold is the frame's, not the list's.
    QFont plain = list->font();
    plain.setBold(false);
    list->setFont(plain);
    return list;
}

} // namespace

KeyMapDialog::KeyMapDialog(KeyMap& keyMap, UserPort& user, QWidget* parent)
    : QDialog(parent, windowflags::FixedDialog), keyMap_(keyMap), user_(user) {
    setObjectName("keyMapDialog");
    setWindowTitle("Corvane keyboard mapping");
    const ColumnWidths widths = columnWidths(font());
    setFixedSize(widths.dialog, 350);

    QGroupBox* modifiers = column(kModifiersHeading, this, QRect(8, 8, widths.modifiers, 265));
    shiftBox = new QCheckBox("Shift", modifiers);
    shiftBox->setObjectName("shiftBox");
    altBox = new QCheckBox("Alt", modifiers);
    altBox->setObjectName("altBox");
    ctrlBox = new QCheckBox("Ctrl", modifiers);
    ctrlBox->setObjectName("ctrlBox");
    auto* boxes = new QVBoxLayout(modifiers);
    for (QCheckBox* cb : {shiftBox, altBox, ctrlBox}) {
        QFont plain = cb->font();
        plain.setBold(false);
        cb->setFont(plain);
        boxes->addWidget(cb);
        connect(cb, &QCheckBox::clicked, this, &KeyMapDialog::altToggled);
    }
    boxes->addStretch();

    QGroupBox* keys =
        column(kKeysHeading, this, QRect(modifiers->geometry().right() + 8, 8, widths.keys, 265));
    keyChoice = pickList(keys);
    keyChoice->setObjectName("keyChoice");
    keyChoice->setAccessibleName(QString::fromLatin1(kKeysHeading));
    auto* keyColumn = new QVBoxLayout(keys);
    keyColumn->addWidget(keyChoice);
    keyColumn->addStretch();
    connect(keyChoice, &QComboBox::currentIndexChanged, this, &KeyMapDialog::keyChanged);

    QGroupBox* functions =
        column(kFunctionsHeading, this, QRect(keys->geometry().right() + 8, 8, widths.functions, 265));
    actionChoice = pickList(functions);
    actionChoice->setObjectName("actionChoice");
    actionChoice->setAccessibleName(QString::fromLatin1(kFunctionsHeading));
    auto* functionColumn = new QVBoxLayout(functions);
    functionColumn->addWidget(actionChoice);
    functionColumn->addStretch();

    using dialogwidgets::button;
    applyButton = button(this, "applyButton", "Apply change", {8, 288, 121, 41}, &KeyMapDialog::applyClicked);
    restoreDefaultsButton = button(this, "restoreDefaultsButton", "Restore defaults", {141, 288, 121, 41},
                                   &KeyMapDialog::restoreDefaultsClicked);
    exitButton = button(this, "exitButton", "Exit", {width() - 8 - 121, 288, 121, 41}, &QDialog::accept);
}

void KeyMapDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        loadContents();
}

void KeyMapDialog::reject() {
    accept();
}

void KeyMapDialog::loadContents() {
    lists_.rebuild(macroNames ? macroNames() : QList<QByteArray>{});
    // Filling the key list is not the user changing the key.
    const QSignalBlocker blocker(keyChoice);
    keyChoice->clear();
    for (const QByteArray& name : lists_.keyNames())
        keyChoice->addItem(bytes::fromAnsi(name));
    actionChoice->clear();
    for (const QByteArray& name : lists_.functionNames())
        actionChoice->addItem(bytes::fromAnsi(name));
    keyChoice->setCurrentIndex(0);
    actionChoice->setCurrentIndex(0);
}

int KeyMapDialog::currentModifier() const {
    return keymapdialog::modifierIndex(shiftBox->isChecked(), altBox->isChecked(), ctrlBox->isChecked());
}

int KeyMapDialog::currentKey() const {
    return lists_.keyCode(keyChoice->currentIndex());
}

void KeyMapDialog::showCurrentMapping() {
    actionChoice->setCurrentIndex(lists_.entryFor(keyMap_.actionAt(currentModifier(), currentKey())));
}

void KeyMapDialog::altToggled() {
    showCurrentMapping();
}

void KeyMapDialog::keyChanged() {
    showCurrentMapping();
}

void KeyMapDialog::applyClicked() {
    keyMap_.setActionAt(currentModifier(), currentKey(), lists_.actionFor(actionChoice->currentIndex()));
}

void KeyMapDialog::restoreDefaultsClicked() {
    if (!user_.confirm("Restore keyboard defaults?"))
        return;
    keyMap_.applyDefaultBindings("RESET");
    showCurrentMapping();
}
