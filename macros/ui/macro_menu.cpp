#include "macros/ui/macro_menu.h"

#include "common/bytes.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>

namespace {

// "&&" stays (it shows as one "&"); a lone "&" goes.
QString withoutMarker(QString caption) {
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (i + 1 < caption.size() && caption[i + 1] == '&')
            ++i;
        else
            caption.remove(i--, 1);
    }
    return caption;
}

// The columns of the Macro menu and their keyboard: Up and Down within a column, Left and Right
// across columns (past the outer ones the menu bar takes over, as in any menu), Home and End (the
// first macro, the last item), Page Up and Page Down, Return, Enter or Space to run, a letter for
// the item whose access key it is (or, without one, whose caption starts with it; a repeated
// letter walks through the matches).
//
// The third column holds every item from the 60th on, which for a large macro file is far more
// than a screen shows: it has buttons only for the rows that fit on the screen, and they show a
// window onto its items that scrolls (a scroll bar beside it, the wheel, the keys), so opening the
// menu costs the same for any file.
class MacroColumns : public QWidget {
public:
    MacroColumns(QMenu* menu, const QList<QAction*>& items, QAction* trailing)
        : menu_(menu), actions_(items.begin(), items.end()) {
        // Before the first button, so that each is polished once, with the sheet's padding.
        setStyleSheet("QPushButton { text-align: left; padding: 3px 18px; border: none; }"
                      "QPushButton:focus, QPushButton:hover { background: palette(highlight);"
                      " color: palette(highlighted-text); }");
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        outer->addLayout(row);
        const int count = static_cast<int>(actions_.size());
        for (int c = 0; c <= MacroMenu::columnOf(count); ++c) {
            if (count == 0)
                break;
            if (c > 0) {
                auto* bar = new QFrame(this);
                bar->setFrameShape(QFrame::VLine);
                bar->setFrameShadow(QFrame::Sunken);
                row->addWidget(bar);
            }
            auto* column = new QVBoxLayout;
            column->setSpacing(0);
            row->addLayout(column);
            columns_.append(QList<QPushButton*>());
            const int first = firstOfColumn(c);
            const int last = c < LastColumn ? std::min(count, firstOfColumn(c + 1)) : count;
            int rows = last - first;
            if (c == LastColumn) {
                addButton(column, c);
                rows = std::min(rows, rowsThatFit(columns_[c].first()->sizeHint().height(), trailing));
            }
            while (columns_[c].size() < rows)
                addButton(column, c);
            column->addStretch(1);
            if (c == LastColumn && last - first > rows) {
                scrollBar_ = new QScrollBar(Qt::Vertical, this);
                scrollBar_->setObjectName("MacroScrollBar");
                scrollBar_->setFocusPolicy(Qt::NoFocus);
                scrollBar_->setRange(0, last - first - rows);
                scrollBar_->setPageStep(rows);
                connect(scrollBar_, &QScrollBar::valueChanged, this,
                        [this](int value) { showFrom(firstOfColumn(LastColumn) + value); });
                row->addWidget(scrollBar_);
            }
        }
        showFrom(firstOfColumn(LastColumn));
        if (trailing)
            addTrailing(outer, trailing);
    }

    // The button of an item (0-based), the third column scrolled so that it shows the item.
    QPushButton* button(int index) {
        if (index < 0 || index >= actions_.size())
            return nullptr;
        const Position at = reveal(index);
        return columns_[at.column][at.row];
    }
    QPushButton* trailingButton() const { return trailing_; }
    void focusFirst() {
        if (!actions_.isEmpty())
            focusItem(0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && scrollBar_ && positionOf(watched) &&
            positionOf(watched)->column == LastColumn) {
            // Three rows a notch, as a list scrolls.
            const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            scrollBar_->setValue(scrollBar_->value() - 3 * notches);
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        if (trailing_ && watched == trailing_)
            return trailingKey(static_cast<QKeyEvent*>(event));
        const std::optional<Position> at = positionOf(watched);
        if (!at)
            return false;
        return key(*at, static_cast<QKeyEvent*>(event));
    }

private:
    static constexpr int LastColumn = 2;

    struct Position {
        int column;
        int row;
    };

    static int firstOfColumn(int column) {
        return column == 0 ? 0 : column == 1 ? MacroMenu::SecondColumnAt - 1 : MacroMenu::ThirdColumnAt - 1;
    }

    // The rows of the third column that fit on the screen beside the menu's frame and the item
    // below; never fewer than the second column has.
    int rowsThatFit(int rowHeight, bool trailing) const {
        const QScreen* screen = menu_->screen() ? menu_->screen() : QGuiApplication::primaryScreen();
        const int height = screen ? screen->availableGeometry().height() : 0;
        const int reserved = 2 * rowHeight + (trailing ? 2 * rowHeight : 0);
        const int fit = rowHeight > 0 ? (height - reserved) / rowHeight : 0;
        return std::max(MacroMenu::ThirdColumnAt - MacroMenu::SecondColumnAt, fit);
    }

    void addButton(QVBoxLayout* column, int c) {
        auto* b = new QPushButton(this);
        connect(b, &QPushButton::clicked, this, [this, b] {
            if (const std::optional<Position> at = positionOf(b))
                run(itemAt(*at));
        });
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
        column->addWidget(b);
        positions_.insert(b, {c, static_cast<int>(columns_[c].size())});
        columns_[c].append(b);
        if (c < LastColumn)
            show(b, itemAt(positions_.value(b)));
    }

    // The caption as written, without its access-key marker: a marker on a button would be a
    // shortcut of its own that runs the item with the menu still open. The keys are handled here
    // instead.
    void show(QPushButton* b, int index) {
        const QAction* item = actions_[index];
        b->setObjectName(item ? item->objectName() + "Button" : QString());
        b->setText(item ? withoutMarker(item->text()) : QString());
    }

    // The third column from item `first` on (clamped to its range).
    void showFrom(int first) {
        if (columns_.size() <= LastColumn)
            return;
        const QList<QPushButton*>& c = columns_[LastColumn];
        const int lowest = firstOfColumn(LastColumn);
        first = std::clamp(first, lowest, static_cast<int>(actions_.size()) - static_cast<int>(c.size()));
        if (first == shownFrom_)
            return;
        shownFrom_ = first;
        for (int row = 0; row < c.size(); ++row)
            show(c[row], first + row);
        if (scrollBar_) {
            const QSignalBlocker quiet(scrollBar_);
            scrollBar_->setValue(first - lowest);
        }
    }

    int itemAt(Position at) const {
        return at.column == LastColumn ? shownFrom_ + at.row : firstOfColumn(at.column) + at.row;
    }

    std::optional<Position> positionOf(QObject* watched) const {
        const auto found = positions_.constFind(static_cast<QPushButton*>(watched));
        if (found == positions_.constEnd())
            return std::nullopt;
        return *found;
    }

    // Where an item shows, after scrolling the third column as little as it takes.
    Position reveal(int index) {
        const int c = MacroMenu::columnOf(index + 1);
        if (c < LastColumn)
            return {c, index - firstOfColumn(c)};
        const int rows = static_cast<int>(columns_[LastColumn].size());
        if (index < shownFrom_)
            showFrom(index);
        else if (index >= shownFrom_ + rows)
            showFrom(index - rows + 1);
        return {LastColumn, index - shownFrom_};
    }

    void focusItem(int index) {
        const Position at = reveal(std::clamp(index, 0, static_cast<int>(actions_.size()) - 1));
        columns_[at.column][at.row]->setFocus(Qt::TabFocusReason);
    }

    void focusAt(int column, int row) {
        const QList<QPushButton*>& c = columns_[column];
        c[std::clamp(row, 0, static_cast<int>(c.size()) - 1)]->setFocus(Qt::TabFocusReason);
    }

    // The first and last item of a column (the third one's whole range, not only what it shows).
    int firstItemOf(int column) const { return firstOfColumn(column); }
    int lastItemOf(int column) const {
        return column < LastColumn && column + 1 < columns_.size() ? firstOfColumn(column + 1) - 1
                                                                   : static_cast<int>(actions_.size()) - 1;
    }

    bool key(Position at, QKeyEvent* e) {
        const int index = itemAt(at);
        const int columnRows = static_cast<int>(columns_[at.column].size());
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Backtab:
            if (index > firstItemOf(at.column))
                focusItem(index - 1);
            else if (trailing_)
                trailing_->setFocus(Qt::TabFocusReason);
            else
                focusItem(lastItemOf(at.column));
            return true;
        case Qt::Key_Down:
        case Qt::Key_Tab:
            if (index < lastItemOf(at.column))
                focusItem(index + 1);
            else if (trailing_)
                trailing_->setFocus(Qt::TabFocusReason);
            else
                focusItem(firstItemOf(at.column));
            return true;
        case Qt::Key_PageUp:
            focusItem(std::max(firstItemOf(at.column), index - columnRows));
            return true;
        case Qt::Key_PageDown:
            focusItem(std::min(lastItemOf(at.column), index + columnRows));
            return true;
        case Qt::Key_Escape:
            return toMenu(e);
        case Qt::Key_Home:
            focusFirst();
            return true;
        case Qt::Key_End:
            // The last item of the menu: the one below the columns when there is one to go to.
            if (trailing_ && trailing_->isEnabled())
                trailing_->setFocus(Qt::TabFocusReason);
            else
                focusItem(static_cast<int>(actions_.size()) - 1);
            return true;
        case Qt::Key_Left:
            if (at.column == 0)
                return toMenu(e); // the menu bar's previous menu
            focusAt(at.column - 1, at.row);
            return true;
        case Qt::Key_Right:
            if (at.column + 1 == columns_.size())
                return toMenu(e); // the menu bar's next menu
            focusAt(at.column + 1, at.row);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            run(index);
            return true;
        default:
            break;
        }
        const QString typed = e->text().toUpper();
        if (typed.size() != 1 || !typed[0].isPrint() ||
            (e->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier)))
            return false;
        // Access keys first, as a menu does; then first letters, walking from the current item.
        const int count = static_cast<int>(actions_.size());
        const QKeySequence accessKey(typed[0].unicode() | Qt::ALT);
        QList<int> marked, initial;
        for (int i = 0; i < count; ++i) {
            const int j = (index + 1 + i) % count;
            QString caption = actions_[j] ? actions_[j]->text() : QString();
            if (QKeySequence::mnemonic(caption) == accessKey)
                marked.append(j);
            else if (initial.size() < 2 && caption.remove('&').trimmed().toUpper().startsWith(typed))
                initial.append(j);
        }
        if (marked.size() == 1) {
            run(marked.first());
        } else if (!marked.isEmpty()) {
            focusItem(marked.first());
        } else if (initial.size() == 1) {
            run(initial.first());
        } else if (!initial.isEmpty()) {
            focusItem(initial.first());
        }
        return true;
    }

    // The item below the columns, behind a bar of its own: the way from every column's last row
    // and first row leads to it, and from it back to the first column.
    void addTrailing(QVBoxLayout* outer, QAction* trailing) {
        auto* bar = new QFrame(this);
        bar->setFrameShape(QFrame::HLine);
        bar->setFrameShadow(QFrame::Sunken);
        outer->addWidget(bar);
        trailing_ = new QPushButton(withoutMarker(trailing->text()), this);
        trailing_->setObjectName(trailing->objectName() + "Button");
        trailing_->setFlat(true);
        trailing_->setAutoDefault(false);
        trailing_->setFocusPolicy(Qt::StrongFocus);
        trailing_->setEnabled(trailing->isEnabled());
        trailing_->installEventFilter(this);
        outer->addWidget(trailing_);
        trailingAction_ = trailing;
        connect(trailing_, &QPushButton::clicked, this, [this] { runTrailing(); });
        connect(trailing, &QAction::changed, trailing_, [b = trailing_, trailing] {
            b->setText(withoutMarker(trailing->text()));
            b->setEnabled(trailing->isEnabled());
        });
    }

    bool trailingKey(QKeyEvent* e) {
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Backtab:
            if (!columns_.isEmpty())
                focusAt(0, static_cast<int>(columns_[0].size()) - 1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Tab:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            focusFirst();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return toMenu(e);
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            runTrailing();
            return true;
        default:
            return true; // End stays; access keys belong to the macros
        }
    }

    void runTrailing() {
        QPointer<QAction> item = trailingAction_;
        menu_->close();
        QTimer::singleShot(0, menu_, [item] {
            if (item)
                item->trigger();
        });
    }

    // A button would take an arrow key to move the focus out of the menu: the menu (and through
    // it the menu bar) gets the key instead.
    bool toMenu(QKeyEvent* e) {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
        QCoreApplication::sendEvent(menu_, &copy);
        return true;
    }

    // The menu closes first and the command runs from the event loop, as after a menu item: a
    // macro runs for long, and "Reload macros" replaces this very widget.
    void run(int index) {
        QPointer<QAction> item = actions_[index];
        menu_->close();
        QTimer::singleShot(0, menu_, [item] {
            if (item)
                item->trigger();
        });
    }

    QMenu* menu_;
    QList<QPointer<QAction>> actions_;
    // Per column its buttons; the third column's show the items from shownFrom_ on.
    QList<QList<QPushButton*>> columns_;
    QHash<QPushButton*, Position> positions_;
    int shownFrom_ = -1;
    QScrollBar* scrollBar_ = nullptr;
    QPushButton* trailing_ = nullptr;
    QPointer<QAction> trailingAction_;
};

} // namespace

MacroMenu::MacroMenu(QMenu* menu, MacroRunner& runner, QObject* parent)
    : QObject(parent), macroPopup(menu), runner_(runner) {
    // The columns (dozens of buttons under a style sheet, whose machinery alone holds half a
    // megabyte) are made when the menu is first about to show, not for every session at start-up.
    connect(macroPopup, &QMenu::aboutToShow, this, [this] {
        QWidgetAction* shown = columns();
        QTimer::singleShot(0, shown, [shown] {
            if (auto* c = static_cast<MacroColumns*>(shown->defaultWidget()))
                c->focusFirst();
        });
    });
}

void MacroMenu::loadFromMacroFile() {
    setVisible(false);
    addMacroItem(ReloadCaption);
    setVisible(true);
    const macrofile::FileRead read = readMacroFile();
    const macrofile::Scan scan = macrofile::scan(read.content, QByteArray());
    if (!read.unreadable.isEmpty() && report)
        report(macrofile::unreadableMessage(read.unreadable));
    for (const QByteArray& name : scan.names)
        addMacroItem(name);
    // A menu open meanwhile shows the new items at once.
    dropColumns();
    if (macroPopup->isVisible())
        columns();
}

void MacroMenu::reloadFromMacroFile() {
    removeItems();
    loadFromMacroFile();
}

void MacroMenu::removeItems() {
    for (QAction* item : std::as_const(items_))
        item->disconnect(this);
    items_.clear();
    captions_.clear();
    // The items go with the object that holds them: deleting them one by one from the menu's
    // children took time that grew with the square of their number (seconds for a large file).
    if (itemHolder_)
        itemHolder_->deleteLater();
    itemHolder_.clear();
    dropColumns();
}

QList<QByteArray> MacroMenu::macroNames() const {
    return captions_.mid(1);
}

QPushButton* MacroMenu::button(int index) {
    return static_cast<MacroColumns*>(columns()->defaultWidget())->button(index);
}

void MacroMenu::setTrailingItem(QAction* item) {
    trailing_ = item;
    // Columns already made are made again around it, at once: the menu may be open.
    if (!columns_)
        return;
    dropColumns();
    columns();
}

QPushButton* MacroMenu::trailingButton() {
    return static_cast<MacroColumns*>(columns()->defaultWidget())->trailingButton();
}

void MacroMenu::setVisible(bool visible) {
    macroPopup->menuAction()->setVisible(visible);
}

bool MacroMenu::isVisible() const {
    return macroPopup->menuAction()->isVisible();
}

void MacroMenu::addMacroItem(const QByteArray& caption) {
    if (!itemHolder_)
        itemHolder_ = new QObject(macroPopup);
    auto* item = new QAction(bytes::fromAnsi(caption), itemHolder_);
    item->setObjectName(items_.isEmpty() ? QString("ReloadMacros")
                                         : QString("MacroItem%1").arg(items_.size()));
    if (items_.isEmpty())
        connect(item, &QAction::triggered, this, &MacroMenu::reloadFromMacroFile);
    else
        connect(item, &QAction::triggered, this, [this, item] { macroItemClicked(item); });
    items_.append(item);
    captions_.append(caption);
}

void MacroMenu::macroItemClicked(QAction* item) {
    const qsizetype index = items_.indexOf(item);
    if (index > 0) {
        const QByteArray caption = captions_[index]; // as is, access-key marker and all
        runner_.RunMacro(caption);
    }
}

QWidgetAction* MacroMenu::columns() {
    if (!columns_) {
        auto* action = new QWidgetAction(macroPopup);
        action->setObjectName("MacroColumns");
        action->setDefaultWidget(new MacroColumns(macroPopup, items_, trailing_));
        macroPopup->addAction(action);
        columns_ = action;
    }
    return columns_;
}

void MacroMenu::dropColumns() {
    if (!columns_)
        return;
    macroPopup->removeAction(columns_);
    columns_->deleteLater();
    columns_.clear();
}
