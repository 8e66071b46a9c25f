#pragma once

#include "refresh/auto_refresh.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// An up-down control attached to a text field: its arrows step the number in the field by one
// within a range, without wrapping around. Like the field's own text, the position is what the
// field shows: a click reads the field first, so a number typed in is where the step starts.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* buddy, int min, int max, QWidget* parent = nullptr);

    int position() const;
    // Brought into the range, then written into the field.
    void setPosition(int position);
    void stepBy(int steps);

    QToolButton* upButton = nullptr;
    QToolButton* downButton = nullptr;

private:
    QLineEdit* buddy_;
    int min_;
    int max_;
    int position_;
};

// The auto refresh dialog "Start auto refresh": the interval, the key or macro to refresh with.
// The settings go in and come out through `settingsText_` (see refresh_settings): Okay hands back
// the interval and the chosen action; Cancel, Esc and the close box hand back "*". The radio group
// keeps the choice last clicked between openings; it is never set from the settings.
class RefreshDialog : public QDialog {
    Q_OBJECT
public:
    explicit RefreshDialog(QWidget* parent = nullptr);

    // The main window's side: hands `settings` in, shows the dialog modally and returns settingsText_.
    QByteArray execWith(const QByteArray& settings);

    void loadContents();
    void actionClicked();
    void okClicked();
    void cancelClicked();
    void reject() override;

    // The macro names the list offers: the Macro menu's items after "Reload macros", in order.
    std::function<QList<QByteArray>()> macroNames;

    QByteArray settingsText_;
    // The pending action: a key sequence, "@" and a macro name, or "*" for the list's selection.
    QByteArray SelectedAction = RefreshChoices()[RefreshChoiceF5].action;

    QLabel* intervalLabel = nullptr;
    QLineEdit* intervalField = nullptr;
    UpDown* intervalStepper = nullptr;
    QLabel* ZeroNote = nullptr;
    QGroupBox* actionGroup = nullptr;
    QLabel* macroLabel = nullptr;
    QComboBox* macroChoice = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    QRadioButton* choice(int position) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addChoices();
    QButtonGroup* choices_ = nullptr;
};
