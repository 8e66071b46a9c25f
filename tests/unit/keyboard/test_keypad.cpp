#include "keyboard/ui/keypad.h"
#include "keyboard_test_support.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

// Relative luminance and contrast ratio as accessibility guidelines define them.
double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// The keypad with a sender that does what the main window's sendKeypadKey does: sends the name's
// sequence and hides the keypad unless it is locked.
class Fixture {
public:
    Fixture() {
        pad.onKey = [this](const QByteArray& name) {
            names << QString::fromLatin1(name);
            wire << QString::fromLatin1(bytes::hex(keypadSequence(name)));
            if (!pad.KeypadLocked)
                pad.hide();
        };
    }
    Keypad pad;
    QStringList names;
    QStringList wire;
};

class TestKeyPad : public QObject {
    Q_OBJECT
private slots:
    void window() {
        Keypad pad;
        QCOMPARE(pad.windowTitle(), QString("keypad"));
        QCOMPARE(pad.size(), QSize(226, 167));
        const Qt::WindowFlags flags = pad.windowFlags();
        QVERIFY(flags.testFlag(Qt::Tool));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(!pad.isModal());
        QVERIFY(pad.autoFillBackground());
        QCOMPARE(pad.palette().color(QPalette::Window), QColor(0, 128, 128));
        QVERIFY(!pad.KeypadLocked);
        QVERIFY(!pad.isVisible());
    }

    void buttons_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray upDown("\x1b[A\x1b[B");
        const char fkeys[] = "1234567890-=!@#$%^&*()_+";
        const int xs[] = {8, 40, 72, 104, 136};
        for (int i = 0; i < 24; ++i) {
            const QByteArray f = "F" + QByteArray::number(i + 1);
            QTest::newRow(f.constData()) << i + 1 << QString(f) << QRect(xs[i % 5], xs[i / 5], 26, 20) << f
                                         << QByteArray("\x1b") + fkeys[i] + upDown;
        }
        QTest::newRow("PgUp") << 25 << "PgUp" << QRect(176, 40, 34, 20) << QByteArray("PGUP")
                              << "\x02" + upDown;
        QTest::newRow("PgDn") << 26 << "PgDn" << QRect(176, 72, 34, 20) << QByteArray("PGDN")
                              << "\x04" + upDown;
        QTest::newRow("Enter") << 27 << "Enter" << QRect(176, 8, 34, 20) << QByteArray("ENTER")
                               << "\x0d" + upDown;
        QTest::newRow("Exit") << 28 << "Exit" << QRect(184, 136, 33, 20) << QByteArray("EXIT") << upDown;
        QTest::newRow("Reset") << 30 << "Reset" << QRect(176, 104, 34, 20) << QByteArray("RESET")
                               << "\x1bR" + upDown;
    }
    void buttons() {
        QFETCH(int, number);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        Fixture f;
        QPushButton* b = f.pad.button(number);
        QVERIFY(b);
        QCOMPARE(b->objectName(), QString("keypadButton%1").arg(number));
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->geometry(), geometry);
        b->click();
        QCOMPARE(f.names, QStringList{QString::fromLatin1(name)});
        COMPARE_BYTES(keypadSequence(name), bytes);
    }

    void lockButton() {
        Fixture f;
        QPushButton* lock = f.pad.button(29);
        QCOMPARE(lock->objectName(), QString("keypadButton29"));
        QCOMPARE(lock->text(), QString("Lock"));
        QCOMPARE(lock->geometry(), QRect(136, 136, 41, 20));
        lock->click();
        QVERIFY(f.pad.KeypadLocked);
        QCOMPARE(lock->text(), QString("Rel"));
        QVERIFY(f.names.isEmpty()); // the Lock button sends nothing
        lock->click();
        QVERIFY(!f.pad.KeypadLocked);
        QCOMPARE(lock->text(), QString("Lock"));
    }

    void yellowCaptions() {
        Keypad pad;
        for (int n : {28, 29})
            QCOMPARE(pad.button(n)->palette().color(QPalette::ButtonText), QColor(255, 255, 0));
        QVERIFY(pad.button(1)->palette().color(QPalette::ButtonText) != QColor(255, 255, 0));
        QVERIFY(!pad.button(0));
        QVERIFY(!pad.button(31));
    }

    // Every caption must be readable on its face as the keypad draws it: a contrast of 4.5 : 1 at
    // least between the caption colour and the face behind every pixel of the caption (the button
    // drawn once more without its caption shows that face; styles shade it).
    void captionsReadableOnTheirFaces() {
        Keypad pad;
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        for (int n = 1; n <= 30; ++n) {
            QPushButton* b = pad.button(n);
            const QString text = b->text();
            QImage captioned(b->size(), QImage::Format_RGB32);
            b->render(&captioned);
            b->setText(QString());
            QImage blank(b->size(), QImage::Format_RGB32);
            b->render(&blank);
            b->setText(text);

            const QColor caption = b->palette().color(QPalette::ButtonText);
            int ink = 0;
            bool nearCaption = false;
            double worst = 100;
            QColor worstFace;
            for (int y = 0; y < blank.height(); ++y)
                for (int x = 0; x < blank.width(); ++x) {
                    if (captioned.pixel(x, y) == blank.pixel(x, y))
                        continue;
                    ++ink;
                    const QColor face(blank.pixel(x, y));
                    if (contrast(face, caption) < worst) {
                        worst = contrast(face, caption);
                        worstFace = face;
                    }
                    // Small text is antialiased: a thin stem may never reach the colour exactly.
                    const QColor p(captioned.pixel(x, y));
                    nearCaption = nearCaption || (std::abs(p.red() - caption.red()) <= 80 &&
                                                  std::abs(p.green() - caption.green()) <= 80 &&
                                                  std::abs(p.blue() - caption.blue()) <= 80);
                }
            QVERIFY2(ink > 0 && nearCaption, qPrintable(text + " shows its caption in its colour"));
            QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1: caption %2 on face %3, contrast %4")
                                                  .arg(text, caption.name(), worstFace.name())
                                                  .arg(worst)));
        }
    }

    void unlockedKeyHides() {
        Fixture f;
        f.pad.showAt(QPoint(100, 100));
        QVERIFY(f.pad.isVisible());
        f.pad.button(3)->click();
        QCOMPARE(f.wire, QStringList{"1B 33 1B 5B 41 1B 5B 42"});
        QVERIFY(!f.pad.isVisible());
    }

    void lockedStaysUntilExit() {
        Fixture f;
        f.pad.showAt(QPoint(100, 100));
        f.pad.button(29)->click();
        f.pad.button(27)->click();
        f.pad.button(27)->click();
        QVERIFY(f.pad.isVisible());
        f.pad.button(28)->click();
        QCOMPARE(f.wire, (QStringList{"0D 1B 5B 41 1B 5B 42", "0D 1B 5B 41 1B 5B 42", "1B 5B 41 1B 5B 42"}));
        QCOMPARE(f.names.last(), QString("EXIT"));
        QVERIFY(!f.pad.KeypadLocked);
        QCOMPARE(f.pad.button(29)->text(), QString("Lock"));
        QVERIFY(!f.pad.isVisible());
    }

    // The main window decides what a caption names; the keypad only upper-cases it.
    void captionIsUpperCased() {
        Fixture f;
        f.pad.button(1)->setText("pgup");
        f.pad.button(1)->click();
        f.pad.button(2)->setText("exit");
        f.pad.button(29)->click();
        f.pad.button(2)->click();
        QCOMPARE(f.names, (QStringList{"PGUP", "EXIT"}));
        QVERIFY(!f.pad.KeypadLocked);
    }

    void closeBoxKeepsTheLock() {
        Fixture f;
        f.pad.showAt(QPoint(50, 60));
        f.pad.button(29)->click();
        QVERIFY(f.pad.close());
        QVERIFY(!f.pad.isVisible());
        QVERIFY(f.pad.KeypadLocked);
        QCOMPARE(f.pad.button(29)->text(), QString("Rel"));
        f.pad.showAt(QPoint(50, 60));
        f.pad.button(5)->click();
        QVERIFY(f.pad.isVisible());
    }

    void escapeDoesNotClose() {
        Keypad pad;
        pad.showAt(QPoint(10, 10));
        QTest::keyClick(&pad, Qt::Key_Escape);
        QVERIFY(pad.isVisible());
    }

    // A caption too long for a title bar of the keypad's width widens the keypad until it fits,
    // the buttons kept together in its middle; a short one leaves it as it is.
    void captionFits_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("short") << "Keypad h";
        QTest::newRow("host and port") << "Keypad 127.0.0.1:2323";
        QTest::newRow("long name") << "Keypad as400-production-partition.example.net:2323";
    }
    void captionFits() {
        QFETCH(QString, caption);
        Keypad pad;
        const QRect f1 = pad.button(1)->geometry();
        const QRect exit = pad.button(28)->geometry();
        pad.setWindowTitle(caption);
        QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        title.setBold(true);
        const int text = QFontMetrics(title).horizontalAdvance(caption);
        QVERIFY2(pad.width() >= text + 84 || pad.width() == pad.screen()->availableGeometry().width() / 2,
                 qPrintable(QString("%1 for a caption of %2 pixels").arg(pad.width()).arg(text)));
        QCOMPARE(pad.height(), 167);
        QCOMPARE(pad.minimumSize(), pad.maximumSize());
        if (text + 84 <= 226)
            QCOMPARE(pad.size(), QSize(226, 167));
        const int shift = (pad.width() - 226) / 2;
        QCOMPARE(pad.button(1)->geometry(), f1.translated(shift, 0));
        QCOMPARE(pad.button(28)->geometry(), exit.translated(shift, 0));
        // Back to a short caption: back to its own size.
        pad.setWindowTitle("Keypad h");
        if (QFontMetrics(title).horizontalAdvance("Keypad h") + 84 <= 226) {
            QCOMPARE(pad.size(), QSize(226, 167));
            QCOMPARE(pad.button(1)->geometry(), f1);
        }
    }

    void showAtPlacesTheCorner() {
        Keypad pad;
        pad.showAt(QPoint(300, 200));
        QVERIFY(pad.isVisible());
        QCOMPARE(pad.frameGeometry().topLeft(), QPoint(300, 200));
        pad.showAt(QPoint(40, 420));
        QCOMPARE(pad.frameGeometry().topLeft(), QPoint(40, 420));
        QCOMPARE(pad.size(), QSize(226, 167));
    }

    void withoutCallbackNothingHappens() {
        Keypad pad;
        pad.button(1)->click();
        pad.button(28)->click();
        QVERIFY(!pad.KeypadLocked);
    }
};

QTEST_MAIN(TestKeyPad)
#include "test_keypad.moc"
