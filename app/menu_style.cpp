#include "app/menu_style.h"

#include <QApplication>
#include <QPainter>

int NoAltMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    if (hint == SH_MenuBar_AltKeyNavigation)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon DeferredOverflowIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                              const QWidget* widget) const {
    // The overflow button asks without an option, so the base style's answer depends on nothing
    // that could change before it is drawn.
    if ((icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) && !option)
        return QIcon(new DeferredStandardIcon(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}

const QIcon& DeferredStandardIcon::icon() {
    if (!icon_)
        icon_ = (style_ ? style_.data() : QApplication::style())->standardIcon(which_);
    return *icon_;
}

void DeferredStandardIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap DeferredStandardIcon::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return icon().pixmap(size, mode, state);
}

QPixmap DeferredStandardIcon::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                           qreal scale) {
    return icon().pixmap(size, scale, mode, state);
}

QSize DeferredStandardIcon::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return icon().actualSize(size, mode, state);
}

QList<QSize> DeferredStandardIcon::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return icon().availableSizes(mode, state);
}

QIconEngine* DeferredStandardIcon::clone() const {
    return new DeferredStandardIcon(*this);
}

void installApplicationStyle() {
    // The proxy takes the toolkit's style over, so the application no longer deletes it.
    QApplication::setStyle(new DeferredOverflowIconStyle(QApplication::style()));
}
