#include "settings/ui/help_window.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

const QUrl HelpWindow::DocumentUrl(QStringLiteral("qrc:/help/corvane-help.html"));

QRect helpPlacement(const QRect& beside, QSize size, const QRect& available) {
    const QSize fitted = size.boundedTo(available.size());
    QPoint topLeft;
    if (available.right() - beside.right() >= fitted.width())
        topLeft = QPoint(beside.right() + 1, beside.top());
    else if (beside.left() - available.left() >= fitted.width())
        topLeft = QPoint(beside.left() - fitted.width(), beside.top());
    else if (available.right() - beside.right() >= beside.left() - available.left())
        topLeft = QPoint(available.right() + 1 - fitted.width(),
                         beside.top() + (beside.height() - fitted.height()) / 2);
    else
        topLeft = QPoint(available.left(), beside.top() + (beside.height() - fitted.height()) / 2);
    topLeft.setX(std::clamp(topLeft.x(), available.left(), available.right() + 1 - fitted.width()));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), available.bottom() + 1 - fitted.height()));
    return QRect(topLeft, fitted);
}

// A dialog to the window system, so that it is transient for the main window and a window manager
// keeps it above that window (a plain window would fall behind a maximised main window); but one
// that can be resized and maximised, as a page of text wants.
HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint) {
    setObjectName("HelpWindow");
    setWindowTitle("Corvane help");
    resize(680, 600);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName("HelpBrowser");
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setContentsMargins(6, 0, 6, 0);
    closeButton_ = buttons->button(QDialogButtonBox::Close);
    closeButton_->setObjectName("HelpClose");
    closeButton_->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(browser_);
    layout->addWidget(buttons);

    // Esc and Ctrl+W close it from the keyboard, as the platform's Close keys do.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!keys.contains(key))
            keys.append(key);
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    browser_->setSource(DocumentUrl);
}

void HelpWindow::placeBesideOwner() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect beside = owner ? owner->frameGeometry() : QRect(available.center(), QSize(0, 0));
    // By the frame's corner (move), as the owner's frame is measured: the help's frame then stands
    // beside the owner's, not over its border.
    const QRect place = helpPlacement(beside, size(), available);
    resize(place.size());
    move(place.topLeft());
}

void HelpWindow::showTopic(const QString& anchor) {
    QUrl topic = DocumentUrl;
    topic.setFragment(anchor);
    // Without a window manager nothing else would place it, and it would open over the screen's
    // corner; with one, this still puts it next to the terminal rather than anywhere.
    if (!placed_) {
        placeBesideOwner();
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
    // The document is loaded once; a source that differs only in its fragment just scrolls.
    browser_->setSource(topic);
    browser_->scrollToAnchor(anchor);
}
