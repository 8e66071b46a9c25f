// The application's style on the real main window: building the window reads no image file (the
// menu bar's overflow icon waits for its first drawing), and that icon, once drawn, is the one the
// toolkit's own style gives. A program of its own, so that nothing before it has loaded an image
// format plugin.
#include "app/main_window.h"
#include "app/menu_style.h"
#include "common/qt_event_pump.h"
#include "tests/support/fences.h"
#include "tests/support/scripted_user.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QToolButton>

namespace {

// The image format plugins mapped into this process.
QStringList imagePlugins() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return {"(no /proc/self/maps)"};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            found << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
    found.removeDuplicates();
    return found;
}

QImage drawn(const QIcon& icon, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, QRect(QPoint(0, 0), size));
    return image;
}

// Counts the paint events a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace

class ApplicationStyleTest : public QObject {
    Q_OBJECT
private slots:
    void overflowIconWaitsForItsFirstDrawing() {
        installApplicationStyle();
        QVERIFY(qobject_cast<DeferredOverflowIconStyle*>(QApplication::style()));
        ScriptedUser user;
        QtEventPump pump;
        MainWindow main(QStringList{}, user, pump);
        PaintCount menuBarPaints(main.menuBar());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The menu bar, where the overflow icon would be drawn, has painted, and every event
        // posted until then has run.
        QVERIFY(QTest::qWaitFor([&] { return menuBarPaints.count > 0; }));
        QVERIFY(fence::eventLoop());
        QCOMPARE(imagePlugins(), QStringList());

        auto* overflow = main.menuBar()->findChild<QToolButton*>();
        QVERIFY(overflow);
        const QStyle* base = static_cast<DeferredOverflowIconStyle*>(QApplication::style())->baseStyle();
        const QIcon theToolkits = base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        for (const QSize size : {QSize(16, 16), QSize(32, 32)}) {
            QCOMPARE(overflow->icon().actualSize(size), theToolkits.actualSize(size));
            QCOMPARE(drawn(overflow->icon(), size), drawn(theToolkits, size));
        }
        QVERIFY(!overflow->icon().isNull());
        // Any other icon is the style's own, made when asked for.
        QCOMPARE(drawn(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton), QSize(16, 16)),
                 drawn(base->standardIcon(QStyle::SP_DialogOkButton), QSize(16, 16)));
    }
};

QTEST_MAIN(ApplicationStyleTest)
#include "application_style_test.moc"
