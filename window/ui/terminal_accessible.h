#pragma once

#include "window/screen_text.h"

#include <QAccessibleWidget>
#include <QByteArray>
#include <QPointer>
#include <QString>

class TerminalView;

// How the grid reaches the accessibility bridge: whether a client listens, and where an event goes.
// Qt's own, except in the tests of the events, which run without an AT-SPI bus and see what would
// have gone to it.
namespace accessibility {
inline bool (*listening)() = &QAccessible::isActive;
inline void (*send)(QAccessibleEvent* event) = &QAccessible::updateAccessibility;
} // namespace accessibility

// The grid as assistive technology sees it: a terminal whose text is the host's screen (see
// screentext), the host cursor as the caret and the mouse marks as the text selection. A screen
// reader reads it through AT-SPI as it reads any terminal.
//
// Nothing here exists until a client asks: the factory is installed once with the first view,
// Qt calls it only when an accessibility client queries the grid, and the view looks at the
// screen for events only while QAccessible::isActive().
class TerminalAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TerminalAccessible(TerminalView* view);

    // Installs the factory that makes this interface for every TerminalView (once per process).
    static void installFactory();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    TerminalView* view() const;
};

// What the view tells assistive technology once a painted frame: the text replaced since the
// last frame, the caret, the caption as the grid's name, and a new message line. Made by the view
// the first time a frame is painted while a client listens.
class TerminalAccessibilityEvents {
public:
    explicit TerminalAccessibilityEvents(TerminalView& view);
    // After a frame's damage was taken.
    void framePainted();
    // Speaks `text` as an announcement, as a new message line is spoken (the reading keys).
    void announce(const QByteArray& text);

private:
    TerminalView& view_;
    screentext::Tracker tracker_;
    QString name_;
};
