#pragma once

#include "keyboard/key_map.h"
#include "keyboard/key_map_dialog_rules.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class UserPort;

// The keyboard mapping dialog: binds a Shift/Alt/Ctrl combination and a key to a host function, a
// macro or nothing, in the live key map. A change acts at the next keystroke; it reaches the disk
// only when the configuration is saved. The lists are rebuilt at every opening; the check boxes
// keep their state between openings.
class KeyMapDialog : public QDialog {
    Q_OBJECT
public:
    KeyMapDialog(KeyMap& keyMap, UserPort& user, QWidget* parent = nullptr);

    // The names of the Macro menu's macros, in menu order, asked at every opening.
    std::function<QList<QByteArray>()> macroNames;

    // Rebuilds both lists and selects "[NONE]" in each, whatever the current slot holds.
    void loadContents();
    // Selects in the function list the entry bound to the current slot.
    void showCurrentMapping();
    // The click handler of the three check boxes.
    void altToggled();
    void keyChanged();
    // "Apply change": stores the selected function into the current slot.
    void applyClicked();
    // "Restore defaults": asks, then empties the map and writes the defaults.
    void restoreDefaultsClicked();

    // The slot the dialog shows and edits.
    int currentModifier() const;
    int currentKey() const;
    const keymapdialog::MappingLists& lists() const { return lists_; }

    QCheckBox* shiftBox = nullptr;
    QCheckBox* altBox = nullptr;
    QCheckBox* ctrlBox = nullptr;
    QComboBox* keyChoice = nullptr;               // keys
    QComboBox* actionChoice = nullptr;            // host functions and macros
    QPushButton* exitButton = nullptr;            // Exit
    QPushButton* applyButton = nullptr;           // Apply change
    QPushButton* restoreDefaultsButton = nullptr; // Restore defaults

public slots:
    // Esc and the close box leave the dialog as Exit does: nothing is undone.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    KeyMap& keyMap_;
    UserPort& user_;
    keymapdialog::MappingLists lists_;
};
