#pragma once

#include "common/macro_runner.h"
#include "macros/macro_file.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPushButton;
class QWidgetAction;

// The Macro menu: "Reload macros", then one item per header of the macro file, in file order and
// spelled as written. Items 1 to 29 form the first column, 30 to 59 the second and 60 on the
// third, each new column behind a vertical bar; the third shows as many rows as fit on the screen
// and scrolls through the rest. It is also the program's list of macro names,
// which the key-mapping and auto-refresh dialogs offer.
//
// QMenu cannot break into columns at a chosen item, so the items are shown by one widget action
// that lays out the columns and does the menu's keyboard work itself (arrows, Home, End, Return,
// access keys). The items are still QActions of their own, owned by the menu.
class MacroMenu : public QObject {
    Q_OBJECT
public:
    static constexpr int SecondColumnAt = 30, ThirdColumnAt = 60;
    static constexpr const char* ReloadCaption = "Reload macros";

    // The column (0 to 2) of the item at a 1-based position.
    static int columnOf(int position) {
        return position >= ThirdColumnAt ? 2 : position >= SecondColumnAt ? 1 : 0;
    }

    MacroMenu(QMenu* macroPopup, MacroRunner& runner, QObject* parent = nullptr);

    // Builds the menu from the macro file (the file's menu mode): shown, with at least "Reload
    // macros".
    void loadFromMacroFile();
    void reloadFromMacroFile();
    // Removes every item. The QActions go later, from the event loop: one of them may be the very
    // item whose command is running.
    void removeItems();

    int itemCount() const { return static_cast<int>(items_.size()); }
    // The captions of every item but "Reload macros", as written in the file.
    QList<QByteArray> macroNames() const;
    // Every item in order, "Reload macros" first.
    const QList<QAction*>& items() const { return items_; }
    QMenu* menu() const { return macroPopup; }
    // The tool button that shows an item (0-based index into items()). The buttons are made when
    // first needed: when the menu is about to show, or when asked for here.
    QPushButton* button(int index);

    // An item that is no macro (Macro > "Record macro..."): shown last, below the columns behind a
    // bar, kept through every reload, never among the names. Its owner keeps it.
    void setTrailingItem(QAction* item);
    QPushButton* trailingButton();

    void setVisible(bool visible);
    bool isVisible() const;

    std::function<macrofile::FileRead()> readMacroFile = macrofile::readFile;
    // Tells the user that the macro file is there but cannot be read (the menu then holds only
    // "Reload macros").
    std::function<void(const QString& message)> report;

private:
    void addMacroItem(const QByteArray& caption);
    void macroItemClicked(QAction* item);
    // The columns of the items, made now if they are not there.
    QWidgetAction* columns();
    // Forgets the columns: the next use makes them again from the items.
    void dropColumns();

    QMenu* macroPopup;
    MacroRunner& runner_;
    QList<QAction*> items_;
    // The parent of every item of the file's present reading.
    QPointer<QObject> itemHolder_;
    QList<QByteArray> captions_;
    QPointer<QWidgetAction> columns_;
    QPointer<QAction> trailing_;
};
