#pragma once

// Making a dialog's controls: each is made, named (tests and the layout checks find controls by
// their names) and placed in one call, so a dialog's constructor reads as the table of its
// controls. A library of its own (corvane_common_ui) for the widget libraries: the core below
// never sees Qt Widgets.
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

namespace dialogwidgets {

// Names `widget` and, when `place` is valid, places it.
void nameAndPlace(QWidget* widget, const char* objectName, const QRect& place);

// A `Widget` made of `args` and `parent`, named and, when `place` is valid, placed.
template <typename Widget, typename... Args>
Widget* make(QWidget* parent, const char* objectName, const QRect& place, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    nameAndPlace(widget, objectName, place);
    return widget;
}

// A push button on `dialog` whose click calls the dialog's `clicked`.
template <typename Dialog, typename Slot>
QPushButton* button(Dialog* dialog, const char* objectName, const char* caption, const QRect& place,
                    Slot clicked) {
    auto* b = make<QPushButton>(dialog, objectName, place, QString::fromLatin1(caption));
    QObject::connect(b, &QPushButton::clicked, dialog, clicked);
    return b;
}

} // namespace dialogwidgets
