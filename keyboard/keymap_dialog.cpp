#include "keyboard/keymap_dialog.h"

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

Tkeymap::Tkeymap(KeyMap& keyMap, UserPort& user, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      keyMap_(keyMap), user_(user) {
    setObjectName("keymap");
    setWindowTitle("Corvane keyboard mapping");
    setFixedSize(404, 350);

    QGroupBox* modifiers = column("Modifer(s)", this, QRect(8, 8, 97, 265));
    ShiftCB = new QCheckBox("Shift", modifiers);
    ShiftCB->setObjectName("ShiftCB");
    AltCB = new QCheckBox("Alt", modifiers);
    AltCB->setObjectName("AltCB");
    CtrlCB = new QCheckBox("Ctrl", modifiers);
    CtrlCB->setObjectName("CtrlCB");
    auto* boxes = new QVBoxLayout(modifiers);
    for (QCheckBox* cb : {ShiftCB, AltCB, CtrlCB}) {
        QFont plain = cb->font();
        plain.setBold(false);
        cb->setFont(plain);
        boxes->addWidget(cb);
        connect(cb, &QCheckBox::clicked, this, &Tkeymap::AltCBClick);
    }
    boxes->addStretch();

    QGroupBox* keys = column("Keyboard key", this, QRect(112, 8, 113, 265));
    ComboBox1 = pickList(keys);
    ComboBox1->setObjectName("ComboBox1");
    auto* keyColumn = new QVBoxLayout(keys);
    keyColumn->addWidget(ComboBox1);
    keyColumn->addStretch();
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &Tkeymap::ComboBox1Change);

    QGroupBox* functions = column("AS/400 function or macro", this, QRect(232, 8, 164, 265));
    ComboBox2 = pickList(functions);
    ComboBox2->setObjectName("ComboBox2");
    auto* functionColumn = new QVBoxLayout(functions);
    functionColumn->addWidget(ComboBox2);
    functionColumn->addStretch();

    Button2 = new QPushButton("Apply change", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(8, 288, 121, 41);
    connect(Button2, &QPushButton::clicked, this, &Tkeymap::Button2Click);
    Button3 = new QPushButton("Restore defaults", this);
    Button3->setObjectName("Button3");
    Button3->setGeometry(141, 288, 121, 41);
    connect(Button3, &QPushButton::clicked, this, &Tkeymap::Button3Click);
    Button1 = new QPushButton("Exit", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(275, 288, 121, 41);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void Tkeymap::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void Tkeymap::reject() {
    accept();
}

void Tkeymap::FormActivate() {
    lists_.rebuild(macroNames ? macroNames() : QList<QByteArray>{});
    // Filling the key list is not the user changing the key.
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->clear();
    for (const QByteArray& name : lists_.keyNames())
        ComboBox1->addItem(bytes::fromAnsi(name));
    ComboBox2->clear();
    for (const QByteArray& name : lists_.functionNames())
        ComboBox2->addItem(bytes::fromAnsi(name));
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
}

int Tkeymap::currentModifier() const {
    return keymapping::modifierIndex(ShiftCB->isChecked(), AltCB->isChecked(), CtrlCB->isChecked());
}

int Tkeymap::currentKey() const {
    return lists_.keyCode(ComboBox1->currentIndex());
}

void Tkeymap::ShowMapping() {
    ComboBox2->setCurrentIndex(lists_.entryFor(keyMap_.GetMapKey(currentModifier(), currentKey())));
}

void Tkeymap::AltCBClick() {
    ShowMapping();
}

void Tkeymap::ComboBox1Change() {
    ShowMapping();
}

void Tkeymap::Button2Click() {
    keyMap_.SetMapKey(currentModifier(), currentKey(), lists_.actionFor(ComboBox2->currentIndex()));
}

void Tkeymap::Button3Click() {
    if (!user_.confirm("Restore keyboard defaults?"))
        return;
    keyMap_.SetMappedKeys("RESET");
    ShowMapping();
}
