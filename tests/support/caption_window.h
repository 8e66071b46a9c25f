#pragma once

#include "session/terminal_session.h"

#include <QByteArray>

// The window around a session in tests that only read its caption: it keeps the last caption and
// counts repaint requests; the connect dialog is always cancelled and closing does nothing.
class CaptionWindow : public SessionWindow {
public:
    void setCaption(const QByteArray& c) override { caption = c; }
    void setKeypadCaption(const QByteArray&) override {}
    void setApplicationTitle(const QByteArray&) override {}
    void screenChanged() override { ++screenChanges; }

    QByteArray caption;
    int screenChanges = 0;
};
