#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

// The help: a document compiled into the program, shown in a window of its own that stays open
// beside the terminal. Its sections are reached from the "Contents" section at the top.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    static const QUrl DocumentUrl;

    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the window, brought to the front, at the section named `anchor` ("Contents" for the
    // table of contents). An unknown name shows the top of the document.
    void showTopic(const QString& anchor);

    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_ = nullptr;
};
