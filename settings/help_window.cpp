#include "settings/help_window.h"

#include <QTextBrowser>
#include <QVBoxLayout>

const QUrl HelpWindow::DocumentUrl(QStringLiteral("qrc:/help/corvane-help.html"));

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle("Corvane help");
    resize(680, 600);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName("HelpBrowser");
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setSource(DocumentUrl);
}

void HelpWindow::showTopic(const QString& anchor) {
    QUrl topic = DocumentUrl;
    topic.setFragment(anchor);
    show();
    raise();
    activateWindow();
    // The document is loaded once; a source that differs only in its fragment just scrolls.
    browser_->setSource(topic);
    browser_->scrollToAnchor(anchor);
}
