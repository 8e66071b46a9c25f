#pragma once

#include <QProxyStyle>

// The main window's menu bar style. It keeps a lone Alt press and release from activating the
// menu bar: a lone Alt is a host key (Error reset with the default map). Access keys such as Alt+F
// still open their menus.
class NoAltMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
