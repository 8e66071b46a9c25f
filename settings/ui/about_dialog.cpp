#include "settings/ui/about_dialog.h"

#include "common/window_flags.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

namespace {
const int kWidth = 362;
// The lines' part; the OK button has a strip of its own below it.
const int kHeight = 182;
const int kButtonStrip = 44;
const QSize kButton(75, 28);
const int kLineHeight = 20;
const int kTextPixels = 16;
const QString kIndent(13, QLatin1Char(' '));
} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent, windowflags::FixedDialog) {
    setObjectName("aboutDialog");
    setWindowTitle("About Corvane");
    setFixedSize(kWidth, kHeight + kButtonStrip);

    textList = new QListWidget(this);
    textList->setObjectName("textList");
    textList->setAccessibleName("About Corvane");
    textList->setFrameShape(QFrame::NoFrame);
    textList->setSelectionMode(QAbstractItemView::NoSelection);
    textList->setFocusPolicy(Qt::NoFocus);
    textList->setUniformItemSizes(true);
    // Flat on the dialog face: the list's base is the colour of the dialog around it.
    QPalette palette = textList->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, Qt::black);
    textList->setPalette(palette);
    textList->setFont(textFont(textList->font()));
    // Every other box has its button: without a window manager there is no close box, and Escape
    // alone is no way a user finds.
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    fitList();
}

// The text is 16 pixels high as a line: ascent plus descent, the way a dialog font's height is
// usually given, not the em size (a 16-pixel em in today's sans faces is 19 pixels high and cuts
// the longest line). Should a wide face still not fit the longest line, the size goes down too.
QFont AboutDialog::textFont(QFont font) {
    // The profile's line is elided to the width instead: a long folder must not make every line
    // small.
    QStringList all = lines();
    all[2] = QString();
    // A list item keeps the focus-frame margin and one pixel clear on either side of its text.
    const int margin = textList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, textList) + 1;
    const int available = kWidth - 2 * margin;
    for (int pixels = kTextPixels; pixels > 8; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& line : all)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (metrics.height() <= kTextPixels && widest <= available)
            break;
    }
    return font;
}

QString AboutDialog::profileLine() const {
    if (profileFolder_.isEmpty())
        return QStringLiteral(" ");
    if (profileName_.isEmpty())
        return QStringLiteral("Files in ") + profileFolder_;
    return QStringLiteral("Profile ") + profileName_ + QStringLiteral(", files in ") + profileFolder_;
}

void AboutDialog::setProfile(const QString& name, const QString& folder) {
    profileName_ = name;
    profileFolder_ = folder;
}

QStringList AboutDialog::lines() const {
    return {QStringLiteral(" "),
            QStringLiteral("Corvane " CORVANE_VERSION " (c) 2026 the Corvane developers"),
            profileLine(),
            deviceName_.isEmpty() ? QStringLiteral(" ") : QStringLiteral("Display device ") + deviceName_,
            QStringLiteral("For technical support contact:"),
            kIndent + QStringLiteral("the Corvane project"),
            kIndent + QStringLiteral("see README.md, section Reporting problems")};
}

void AboutDialog::loadContents() {
    textList->clear();
    const int margin = textList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, textList) + 1;
    const QFontMetrics metrics(textList->font());
    for (const QString& line : lines()) {
        const QString shown = metrics.elidedText(line, Qt::ElideMiddle, width() - 2 * margin);
        auto* item = new QListWidgetItem(shown, textList);
        item->setSizeHint(QSize(0, kLineHeight));
        if (shown != line)
            item->setToolTip(line);
    }
}

void AboutDialog::fitList() {
    textList->setGeometry(0, 0, width(), height() - kButtonStrip);
    okButton->setGeometry((width() - kButton.width()) / 2,
                          height() - kButtonStrip + (kButtonStrip - kButton.height()) / 2, kButton.width(),
                          kButton.height());
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        loadContents();
        okButton->setFocus();
    }
}

void AboutDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitList();
}
