#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>

class QListWidget;

// The About box: a borderless list of text lines covering the whole box, refilled each time the
// box is shown. It has no buttons and closes through its close box.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The seven lines of the box, in order.
    static QStringList lines();

    void loadContents();
    void fitList();

    QListWidget* textList = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont textFont(QFont font);
};
