#include "tools/replay/replay_window.h"

#include "window/ui/terminal_view.h"

#include <QKeyEvent>
#include <QVBoxLayout>

ReplayWindow::ReplayWindow(TraceReplay& replay, const QString& name, QWidget* parent)
    : QWidget(parent), replay_(replay), name_(name) {
    view_ = new TerminalView(shown_, this);
    view_->setFocusPolicy(Qt::NoFocus); // the keys are the stepping's
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(736, 520);
    setFocusPolicy(Qt::StrongFocus);
    showPass(0);
}

void ReplayWindow::next() {
    showPass(replay_.passesDone() + 1);
}

void ReplayWindow::previous() {
    showPass(replay_.passesDone() - 1);
}

void ReplayWindow::last() {
    showPass(replay_.passCount());
}

void ReplayWindow::first() {
    showPass(0);
}

void ReplayWindow::showPass(int pass) {
    pass = std::clamp(pass, 0, replay_.passCount());
    if (pass < replay_.passesDone())
        replay_.restart();
    replay_.playTo(pass);
    shown_ = replay_.screen();
    shown_.repaintAll();
    view_->flushDamage();
    view_->update();
    setWindowTitle(
        QStringLiteral("%1: pass %2 of %3").arg(name_).arg(replay_.passesDone()).arg(replay_.passCount()));
}

void ReplayWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_N:
        next();
        break;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
    case Qt::Key_P:
        previous();
        break;
    case Qt::Key_End:
        last();
        break;
    case Qt::Key_Home:
        first();
        break;
    case Qt::Key_Q:
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
