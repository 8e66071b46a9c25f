#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QTextBrowser;

// Where a help window of `size` opens next to the window `beside` (its frame, in screen
// coordinates) on a screen whose usable area is `available`: right of it when it fits there, else
// left of it, else (a window that fills the screen) against the screen's edge on the side with
// more room, level with the window's middle, so that it covers as little of the terminal's screen
// as it can; moved and shrunk as needed to lie inside `available`.
QRect helpPlacement(const QRect& beside, QSize size, const QRect& available);

// The help: a document compiled into the program, shown in a window of its own that stays open
// beside the terminal. Its sections are reached from the "Contents" section at the top. It closes
// by its Close button, Esc or Ctrl+W as well as by its close box, so it can be closed where no
// window manager draws a close box.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    static const QUrl DocumentUrl;

    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the window, brought to the front, at the section named `anchor` ("Contents" for the
    // table of contents). An unknown name shows the top of the document. The first showing
    // places the window beside the window it belongs to.
    void showTopic(const QString& anchor);

    QTextBrowser* browser() const { return browser_; }
    QPushButton* closeButton() const { return closeButton_; }

private:
    void placeBesideOwner();

    QTextBrowser* browser_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    bool placed_ = false;
};
