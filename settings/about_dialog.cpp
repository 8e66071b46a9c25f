#include "settings/about_dialog.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPalette>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

namespace {
const int kWidth = 362;
const int kHeight = 182;
const int kLineHeight = 20;
const int kTextPixels = 16;
const QString kIndent(13, QLatin1Char(' '));
} // namespace

TLicForm::TLicForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("LicForm");
    setWindowTitle("About Corvane");
    setFixedSize(kWidth, kHeight);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setFrameShape(QFrame::NoFrame);
    ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox1->setFocusPolicy(Qt::NoFocus);
    ListBox1->setUniformItemSizes(true);
    // Flat on the dialog face: the list's base is the colour of the dialog around it.
    QPalette palette = ListBox1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, Qt::black);
    ListBox1->setPalette(palette);
    ListBox1->setFont(textFont(ListBox1->font()));
    FormResize();
}

// The text is 16 pixels high as a line: ascent plus descent, the way a dialog font's height is
// usually given, not the em size (a 16-pixel em in today's sans faces is 19 pixels high and cuts
// the longest line). Should a wide face still not fit the longest line, the size goes down too.
QFont TLicForm::textFont(QFont font) {
    // The profile's line is elided to the width instead: a long folder must not make every line
    // small.
    QStringList all = lines();
    all[2] = QString();
    // A list item keeps the focus-frame margin and one pixel clear on either side of its text.
    const int margin = ListBox1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListBox1) + 1;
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

QString TLicForm::profileLine() const {
    if (profileFolder_.isEmpty())
        return QStringLiteral(" ");
    if (profileName_.isEmpty())
        return QStringLiteral("Files in ") + profileFolder_;
    return QStringLiteral("Profile ") + profileName_ + QStringLiteral(", files in ") + profileFolder_;
}

void TLicForm::setProfile(const QString& name, const QString& folder) {
    profileName_ = name;
    profileFolder_ = folder;
}

QStringList TLicForm::lines() const {
    return {QStringLiteral(" "),
            QStringLiteral("Corvane " CORVANE_VERSION " (c) 2026 the Corvane developers"),
            profileLine(),
            QStringLiteral(" "),
            QStringLiteral("For technical support contact:"),
            kIndent + QStringLiteral("the Corvane project"),
            kIndent + QStringLiteral("see README.md, section Reporting problems")};
}

void TLicForm::FormActivate() {
    ListBox1->clear();
    const int margin = ListBox1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListBox1) + 1;
    const QFontMetrics metrics(ListBox1->font());
    for (const QString& line : lines()) {
        const QString shown = metrics.elidedText(line, Qt::ElideMiddle, width() - 2 * margin);
        auto* item = new QListWidgetItem(shown, ListBox1);
        item->setSizeHint(QSize(0, kLineHeight));
        if (shown != line)
            item->setToolTip(line);
    }
}

void TLicForm::FormResize() {
    ListBox1->setGeometry(0, 0, width(), height());
}

void TLicForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TLicForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}
