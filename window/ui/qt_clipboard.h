#pragma once

#include "window/clipboard.h"

// The clipboard port on Qt's clipboard (and the X11 primary selection where there is one).
class QtClipboard : public ClipboardPort {
public:
    QString text() const override;
    QByteArray textUtf8() const override;
    void setText(const QString& text) override;
    QString selectionText() const override;
    QByteArray selectionTextUtf8() const override;
    void setSelectionText(const QString& text) override;
};
