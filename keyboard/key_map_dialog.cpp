#include "keyboard/key_map_dialog.h"

#include "common/bytes.h"
#include "common/user_port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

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
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      keyMap_(keyMap), user_(user) {
    setObjectName("keyMapDialog");
    setWindowTitle("Corvane keyboard mapping");
    setFixedSize(404, 350);

    QGroupBox* modifiers = column("Modifer(s)", this, QRect(8, 8, 97, 265));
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

    QGroupBox* keys = column("Keyboard key", this, QRect(112, 8, 113, 265));
    keyChoice = pickList(keys);
    keyChoice->setObjectName("keyChoice");
    auto* keyColumn = new QVBoxLayout(keys);
    keyColumn->addWidget(keyChoice);
    keyColumn->addStretch();
    connect(keyChoice, &QComboBox::currentIndexChanged, this, &KeyMapDialog::keyChanged);

    QGroupBox* functions = column("AS/400 function or macro", this, QRect(232, 8, 164, 265));
    actionChoice = pickList(functions);
    actionChoice->setObjectName("actionChoice");
    auto* functionColumn = new QVBoxLayout(functions);
    functionColumn->addWidget(actionChoice);
    functionColumn->addStretch();

    applyButton = new QPushButton("Apply change", this);
    applyButton->setObjectName("applyButton");
    applyButton->setGeometry(8, 288, 121, 41);
    connect(applyButton, &QPushButton::clicked, this, &KeyMapDialog::applyClicked);
    restoreDefaultsButton = new QPushButton("Restore defaults", this);
    restoreDefaultsButton->setObjectName("restoreDefaultsButton");
    restoreDefaultsButton->setGeometry(141, 288, 121, 41);
    connect(restoreDefaultsButton, &QPushButton::clicked, this, &KeyMapDialog::restoreDefaultsClicked);
    exitButton = new QPushButton("Exit", this);
    exitButton->setObjectName("exitButton");
    exitButton->setGeometry(275, 288, 121, 41);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::accept);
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
    return keymapping::modifierIndex(shiftBox->isChecked(), altBox->isChecked(), ctrlBox->isChecked());
}

int KeyMapDialog::currentKey() const {
    return lists_.keyCode(keyChoice->currentIndex());
}

void KeyMapDialog::showCurrentMapping() {
    actionChoice->setCurrentIndex(lists_.entryFor(keyMap_.GetMapKey(currentModifier(), currentKey())));
}

void KeyMapDialog::altToggled() {
    showCurrentMapping();
}

void KeyMapDialog::keyChanged() {
    showCurrentMapping();
}

void KeyMapDialog::applyClicked() {
    keyMap_.SetMapKey(currentModifier(), currentKey(), lists_.actionFor(actionChoice->currentIndex()));
}

void KeyMapDialog::restoreDefaultsClicked() {
    if (!user_.confirm("Restore keyboard defaults?"))
        return;
    keyMap_.SetMappedKeys("RESET");
    showCurrentMapping();
}
