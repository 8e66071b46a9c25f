#include "macros/macro_menu.h"

#include "common/bytes.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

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
// across columns (past the outer ones the menu bar takes over, as in any menu), Home and End,
// Return, Enter or Space to run, a letter for the item whose access key it is (or, without one,
// whose caption starts with it; a repeated letter walks through the matches).
class MacroColumns : public QWidget {
public:
    MacroColumns(QMenu* menu, const QList<QAction*>& items, QAction* trailing) : menu_(menu) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        outer->addLayout(row);
        QVBoxLayout* column = nullptr;
        int columnIndex = -1;
        for (int i = 0; i < items.size(); ++i) {
            const int c = MacroMenu::columnOf(i + 1);
            if (c != columnIndex) {
                if (column) {
                    column->addStretch(1);
                    auto* bar = new QFrame(this);
                    bar->setFrameShape(QFrame::VLine);
                    bar->setFrameShadow(QFrame::Sunken);
                    row->addWidget(bar);
                }
                column = new QVBoxLayout;
                column->setSpacing(0);
                row->addLayout(column);
                columnIndex = c;
                columns_.append(QList<QPushButton*>());
            }
            auto* b = new QPushButton(this);
            b->setObjectName(items[i]->objectName() + "Button");
            // The caption as written, without its access-key marker: a marker on a button would be
            // a shortcut of its own that runs the item with the menu still open. The keys are
            // handled below instead.
            b->setText(withoutMarker(items[i]->text()));
            connect(b, &QPushButton::clicked, this, [this, i] { run(i); });
            b->setFlat(true);
            b->setAutoDefault(false);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setFocusPolicy(Qt::StrongFocus);
            b->installEventFilter(this);
            column->addWidget(b);
            buttons_.append(b);
            actions_.append(items[i]);
            columns_.last().append(b);
            positions_.append(
                {static_cast<int>(columns_.size()) - 1, static_cast<int>(columns_.last().size()) - 1});
        }
        if (column)
            column->addStretch(1);
        if (trailing)
            addTrailing(outer, trailing);
        setStyleSheet("QPushButton { text-align: left; padding: 3px 18px; border: none; }"
                      "QPushButton:focus, QPushButton:hover { background: palette(highlight);"
                      " color: palette(highlighted-text); }");
    }

    QPushButton* button(int index) const { return buttons_.value(index); }
    QPushButton* trailingButton() const { return trailing_; }
    void focusFirst() {
        if (!buttons_.isEmpty())
            buttons_.first()->setFocus(Qt::PopupFocusReason);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        if (trailing_ && watched == trailing_)
            return trailingKey(static_cast<QKeyEvent*>(event));
        const int index = static_cast<int>(buttons_.indexOf(static_cast<QPushButton*>(watched)));
        if (index < 0)
            return false;
        return key(index, static_cast<QKeyEvent*>(event));
    }

private:
    struct Position {
        int column;
        int row;
    };

    void focusAt(int column, int row) {
        const QList<QPushButton*>& c = columns_[column];
        c[std::clamp(row, 0, static_cast<int>(c.size()) - 1)]->setFocus(Qt::TabFocusReason);
    }

    bool key(int index, QKeyEvent* e) {
        const Position at = positions_[index];
        const int columnSize = static_cast<int>(columns_[at.column].size());
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Backtab:
            if (at.row == 0 && trailing_)
                trailing_->setFocus(Qt::TabFocusReason);
            else
                focusAt(at.column, at.row == 0 ? columnSize - 1 : at.row - 1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Tab:
            if (at.row + 1 == columnSize && trailing_)
                trailing_->setFocus(Qt::TabFocusReason);
            else
                focusAt(at.column, at.row + 1 == columnSize ? 0 : at.row + 1);
            return true;
        case Qt::Key_Escape:
            return toMenu(e);
        case Qt::Key_Home:
            buttons_.first()->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_End:
            buttons_.last()->setFocus(Qt::TabFocusReason);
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
        QList<int> marked, initial;
        for (int i = 0; i < buttons_.size(); ++i) {
            const int j = (index + 1 + i) % static_cast<int>(buttons_.size());
            QString caption = actions_[j] ? actions_[j]->text() : QString();
            if (QKeySequence::mnemonic(caption) == QKeySequence(typed[0].unicode() | Qt::ALT))
                marked.append(j);
            else if (caption.remove('&').trimmed().toUpper().startsWith(typed))
                initial.append(j);
        }
        if (marked.size() == 1) {
            run(marked.first());
        } else if (!marked.isEmpty()) {
            buttons_[marked.first()]->setFocus(Qt::TabFocusReason);
        } else if (initial.size() == 1) {
            run(initial.first());
        } else if (!initial.isEmpty()) {
            buttons_[initial.first()]->setFocus(Qt::TabFocusReason);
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
            return true; // access keys belong to the macros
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
    QList<QPushButton*> buttons_;
    QList<QPointer<QAction>> actions_;
    QList<QList<QPushButton*>> columns_;
    QList<Position> positions_;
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

void MacroMenu::LoadMacros() {
    setVisible(false);
    CreateMenuItem(ReloadCaption);
    setVisible(true);
    const macrofile::FileRead read = readMacroFile();
    const macrofile::Scan scan = macrofile::scan(read.content, QByteArray());
    if (!read.unreadable.isEmpty() && report)
        report(macrofile::unreadableMessage(read.unreadable));
    for (const QByteArray& name : scan.names)
        CreateMenuItem(name);
    // A menu open meanwhile shows the new items at once.
    dropColumns();
    if (macroPopup->isVisible())
        columns();
}

void MacroMenu::ReloadMacros() {
    FreeMacros();
    LoadMacros();
}

void MacroMenu::FreeMacros() {
    while (!items_.isEmpty()) {
        QAction* item = items_.takeLast();
        captions_.removeLast();
        item->disconnect(this);
        item->deleteLater();
    }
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

void MacroMenu::CreateMenuItem(const QByteArray& caption) {
    auto* item = new QAction(bytes::fromAnsi(caption), macroPopup);
    item->setObjectName(items_.isEmpty() ? QString("ReloadMacros")
                                         : QString("MacroItem%1").arg(items_.size()));
    if (items_.isEmpty())
        connect(item, &QAction::triggered, this, &MacroMenu::ReloadMacros);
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
