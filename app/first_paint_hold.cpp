#include "app/first_paint_hold.h"

#include <QWidget>

void FirstPaintHold::start() {
    if (holding_)
        return;
    holding_ = true;
    // Exposures are not painted while updates are off; a release paints the whole window.
    window_.setUpdatesEnabled(false);
    timer_.startAt(clock_.nowMs() + LimitMs, [this] { releaseWithPaint(); });
}

void FirstPaintHold::releaseBeforePaint() {
    if (!holding_)
        return;
    holding_ = false;
    timer_.stop();
    window_.setUpdatesEnabled(true);
}

void FirstPaintHold::releaseWithPaint() {
    if (!holding_)
        return;
    releaseBeforePaint();
    window_.repaint();
}
