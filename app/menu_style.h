#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>

#include <optional>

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

// The application's style: the toolkit's own choice (a -style option or the desktop's), except
// that the menu bar's overflow button gets its icon the first time the button is drawn. A menu
// bar asks for that icon as it is built, and making it reads an image file: that loads every
// image format plugin of the toolkit, with their libraries, into each session at start-up, for a
// button that a window wide enough for its menus never shows.
class DeferredOverflowIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit DeferredOverflowIconStyle(QStyle* base) : QProxyStyle(base) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// An icon of a style that is made at its first use, by the style it names.
class DeferredStandardIcon : public QIconEngine {
public:
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    QIconEngine* clone() const override;
    // Known without making it: a style's standard icon is there.
    bool isNull() override { return icon_ && icon_->isNull(); }

private:
    const QIcon& icon();

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    std::optional<QIcon> icon_; // once made
};

// Makes DeferredOverflowIconStyle the application's style, on the style the toolkit chose.
void installApplicationStyle();
