#include "window/ui/terminal_accessible.h"

#include "common/bytes.h"
#include "window/cell_style.h"
#include "window/ui/terminal_view.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QObject>

#include <algorithm>

namespace {

constexpr const char* kMessageLineName = "corvaneMessageLine";

// What the grid has spoken at once (a new message line, a panel's title, the reading keys) is the
// name of a notification of its own, shown anew for each: a screen reader speaks a notification
// that is shown, wherever its focus is. Orca speaks the grid's text events only at the caret, so a
// message on row 24 away from the cursor needs this.
class MessageLineAccessible : public QAccessibleObject {
public:
    explicit MessageLineAccessible(QObject* object) : QAccessibleObject(object) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return object()->property("message").toString();
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override {
        const auto* view = qobject_cast<const QWidget*>(object()->parent());
        if (!view)
            return {};
        const auto* terminal = static_cast<const TerminalView*>(view);
        const ScreenBuffer& screen = terminal->screen();
        const QRect cell = terminal->cellRect(0, screen.rows() - 1);
        return QRect(view->mapToGlobal(cell.topLeft()), QSize(cell.width() * screen.cols(), cell.height()));
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("TerminalView"))
        return new TerminalAccessible(static_cast<TerminalView*>(object));
    if (className == QLatin1String("QObject") && object &&
        object->objectName() == QLatin1String(kMessageLineName) &&
        qobject_cast<TerminalView*>(object->parent()))
        return new MessageLineAccessible(object);
    return nullptr;
}

QObject* messageLineObject(const TerminalView* view) {
    return view->findChild<QObject*>(QLatin1String(kMessageLineName), Qt::FindDirectChildrenOnly);
}

QString rgbText(const Rgb& c) {
    return QStringLiteral("%1,%2,%3").arg(c.r).arg(c.g).arg(c.b);
}

} // namespace

void TerminalAccessible::installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

TerminalAccessible::TerminalAccessible(TerminalView* view) : QAccessibleWidget(view, QAccessible::Terminal) {}

TerminalView* TerminalAccessible::view() const {
    return static_cast<TerminalView*>(widget());
}

void* TerminalAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TerminalAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        // The caption is the status line: the host and whether it is connected.
        return view()->window()->windowTitle();
    case QAccessible::Description:
        return QString::fromLatin1(TerminalView::AccessibleDescription);
    case QAccessible::Value:
        return {};
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State TerminalAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

// The message line's object is the grid's only accessible child; the Cancel buttons over the
// grid are widgets and come after it.
int TerminalAccessible::childCount() const {
    return QAccessibleWidget::childCount() + (messageLineObject(view()) ? 1 : 0);
}

QAccessibleInterface* TerminalAccessible::child(int index) const {
    if (QObject* line = messageLineObject(view())) {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(line);
        --index;
    }
    return QAccessibleWidget::child(index);
}

int TerminalAccessible::indexOfChild(const QAccessibleInterface* child) const {
    QObject* line = messageLineObject(view());
    if (!line)
        return QAccessibleWidget::indexOfChild(child);
    if (child && child->object() == line)
        return 0;
    const int index = QAccessibleWidget::indexOfChild(child);
    return index < 0 ? index : index + 1;
}

// --- Text ------------------------------------------------------------------------------------

int TerminalAccessible::characterCount() const {
    return screentext::layoutOf(view()->screen()).length();
}

QString TerminalAccessible::text(int startOffset, int endOffset) const {
    const int length = screentext::layoutOf(view()->screen()).length();
    const int start = std::clamp(startOffset, 0, length);
    const int end = endOffset < 0 ? length : std::clamp(endOffset, start, length);
    return bytes::fromAnsi(screentext::screenBytes(view()->screen()).mid(start, end - start));
}

int TerminalAccessible::cursorPosition() const {
    return screentext::caretOffset(view()->screen());
}

// The caret is the host's cursor: only the host moves it.
void TerminalAccessible::setCursorPosition(int) {}

// The mouse marks a rectangle; the text selection is the span from its first marked cell to its
// last, which is the rectangle itself whenever it lies within one row.
int TerminalAccessible::selectionCount() const {
    const ScreenBuffer& screen = view()->screen();
    for (int row = 0; row < screen.rows(); ++row)
        for (int col = 0; col < screen.cols(); ++col)
            if (screen.selected(col, row))
                return 1;
    return 0;
}

void TerminalAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0)
        return;
    const ScreenBuffer& screen = view()->screen();
    int first = -1;
    int last = -1;
    const screentext::Layout layout = screentext::layoutOf(screen);
    for (int row = 0; row < screen.rows(); ++row)
        for (int col = 0; col < screen.cols(); ++col)
            if (screen.selected(col, row)) {
                const int offset = layout.offsetOf(col, row);
                if (first < 0)
                    first = offset;
                last = offset;
            }
    if (first >= 0) {
        *startOffset = first;
        *endOffset = last + 1;
    }
}

// The marks are the mouse's: a client reads them and leaves them.
void TerminalAccessible::addSelection(int, int) {}
void TerminalAccessible::removeSelection(int) {}
void TerminalAccessible::setSelection(int, int, int) {}

QRect TerminalAccessible::characterRect(int offset) const {
    const screentext::Position at = screentext::layoutOf(view()->screen()).positionOf(offset);
    const QRect cell = view()->cellRect(at.col, at.row);
    return QRect(view()->mapToGlobal(cell.topLeft()), cell.size());
}

int TerminalAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint cell = view()->cellAt(view()->mapFromGlobal(point));
    const ScreenBuffer& screen = view()->screen();
    if (!screen.contains(cell.x(), cell.y()))
        return -1;
    return screentext::layoutOf(screen).offsetOf(cell.x(), cell.y());
}

void TerminalAccessible::scrollToSubstring(int, int) {}

// A run of cells that look alike, as AT-SPI names text attributes: the colours the grid paints
// and the underline. The newline ending a row belongs to the row's last run.
QString TerminalAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const ScreenBuffer& screen = view()->screen();
    const screentext::Layout layout = screentext::layoutOf(screen);
    if (offset < 0 || offset >= layout.length()) {
        *startOffset = -1;
        *endOffset = -1;
        return {};
    }
    const ColorScheme scheme = view()->scheme();
    const screentext::Position at = layout.positionOf(offset);
    auto styleAt = [&](int col) {
        const ScreenBuffer::Cell& c = screen.cell(col, at.row);
        return cellStyle(c.attr, c.selected != 0, screen.isShownCursor(col, at.row), scheme);
    };
    const int cols = screen.cols();
    const int col = std::min(at.col, cols - 1);
    const CellStyle style = styleAt(col);
    int first = col;
    while (first > 0 && styleAt(first - 1) == style)
        --first;
    int last = col;
    while (last + 1 < cols && styleAt(last + 1) == style)
        ++last;
    *startOffset = layout.offsetOf(first, at.row);
    *endOffset = layout.offsetOf(last == cols - 1 ? cols : last, at.row) + 1;
    QString out =
        QStringLiteral("fg-color:%1;bg-color:%2;").arg(rgbText(style.text), rgbText(style.background));
    out += style.underline ? QStringLiteral("underline:single;") : QStringLiteral("underline:none;");
    return out;
}

// --- Events ----------------------------------------------------------------------------------

// The first frame tells the whole screen, which is what a client that just came needs to hear.
TerminalAccessibilityEvents::TerminalAccessibilityEvents(TerminalView& view) : view_(view) {
    name_ = view.window()->windowTitle();
    auto* line = new QObject(&view);
    line->setObjectName(QLatin1String(kMessageLineName));
}

void TerminalAccessibilityEvents::framePainted() {
    const screentext::Changes changes = tracker_.update(view_.screen());
    if (changes.replaced) {
        QAccessibleTextUpdateEvent update(&view_, changes.replaced->first, bytes::fromAnsi(changes.oldText),
                                          bytes::fromAnsi(changes.newText));
        accessibility::send(&update);
    }
    if (changes.caret) {
        QAccessibleTextCursorEvent caret(&view_, *changes.caret);
        accessibility::send(&caret);
    }
    const QString name = view_.window()->windowTitle();
    if (name != name_) {
        name_ = name;
        QAccessibleEvent renamed(&view_, QAccessible::NameChanged);
        accessibility::send(&renamed);
    }
    const QByteArray announcement = changes.announcement();
    if (!announcement.isEmpty())
        announce(announcement);
}

void TerminalAccessibilityEvents::announce(const QByteArray& text) {
    QObject* line = messageLineObject(&view_);
    if (!line)
        return;
    line->setProperty("message", bytes::fromAnsi(text));
    QAccessibleEvent renamed(line, QAccessible::NameChanged);
    accessibility::send(&renamed);
    QAccessibleEvent shown(line, QAccessible::ObjectShow);
    accessibility::send(&shown);
}
