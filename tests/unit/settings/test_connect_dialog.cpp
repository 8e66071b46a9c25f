#include "settings/ui/connect_dialog.h"
#include "settings_test_support.h"
#include "tests/support/scripted_user.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
const QString kPrompt = "AS/400 name or TCP/IP address";
const QString kRequired = "Name or address is required";
} // namespace

// How the user ends the typing: the Connect button, Enter, or Enter on the numeric keypad.
enum class Confirm { Click, Enter, KeypadEnter };
Q_DECLARE_METATYPE(Confirm)

// How the user leaves without connecting.
enum class Leave { CancelButton, CloseBox, Escape };
Q_DECLARE_METATYPE(Leave)

class TestConnectDialog : public QObject {
    Q_OBJECT
private:
    // What a run of the dialog saw, taken inside its modal loop.
    struct Run {
        int result = -1;
        bool stayedOpen = false;
        QString label;
    };

    // Runs the dialog with exec() as the main window does; `act` runs inside the modal loop. A
    // dialog still open after `act` is noted and then cancelled, so that exec() returns.
    Run run(ConnectDialog& form, const std::function<void()>& act) {
        Run r;
        QTimer::singleShot(0, &form, [&] {
            act();
            r.stayedOpen = form.isVisible();
            r.label = form.hostLabel->text();
            if (r.stayedOpen)
                form.cancelButton->click();
        });
        r.result = form.exec();
        return r;
    }

    static void type(ConnectDialog& form, const QString& text) {
        QLineEdit* edit = form.hostField->lineEdit();
        edit->clear();
        for (QChar ch : text) {
            // QTest types ASCII only; other characters arrive as a key event carrying the text.
            if (ch.unicode() < 0x80)
                QTest::keyClick(edit, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }

    static void confirm(ConnectDialog& form, Confirm how) {
        switch (how) {
        case Confirm::Click:
            QTest::mouseClick(form.connectButton, Qt::LeftButton);
            break;
        case Confirm::Enter:
            QTest::keyClick(form.hostField->lineEdit(), Qt::Key_Return);
            break;
        case Confirm::KeypadEnter:
            QTest::keyClick(form.hostField->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
            break;
        }
    }

    static QStringList items(const ConnectDialog& form) {
        QStringList out;
        for (int i = 0; i < form.hostField->count(); ++i)
            out.append(form.hostField->itemText(i));
        return out;
    }

    static void addConfirmColumn() { QTest::addColumn<Confirm>("how"); }

    QTemporaryDir dir_;
    QString path_;
    ScriptedUser user_;

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("CORVANE.HST");
        QDir(path_).removeRecursively();
        QFile::remove(path_);
        QDir(dir_.filePath("hosts")).removeRecursively();
        user_.clear();
    }

    void window() {
        ConnectDialog form(user_, nullptr, path_);
        QCOMPARE(form.windowTitle(), QString("Connect to AS/400"));
        QCOMPARE(form.size(), QSize(334, 217));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.connectButton->text(), QString("Connect"));
        QCOMPARE(form.cancelButton->text(), QString("Cancel"));
        QVERIFY(form.hostField->isEditable());
    }

    void showingLoadsList_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expectedItems");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("no file") << QByteArray() << QStringList{} << QString();
        QTest::newRow("trimmed, empty line skipped")
            << QByteArray("  hostA  \r\n\r\nhostB\r\n") << QStringList{"hostA", "hostB"} << QString("hostA");
        QTest::newRow("Windows-1252 name")
            << QByteArray("h\xe9te\r\n") << QStringList{"h\u00e9te"} << QString("h\u00e9te");
    }
    void showingLoadsList() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expectedItems);
        QFETCH(QString, expectedText);
        if (!content.isNull())
            writeFile(path_, content);
        ConnectDialog form(user_, nullptr, path_);
        QStringList seenItems;
        QString seenText;
        const Run r = run(form, [&] {
            seenItems = items(form);
            seenText = form.hostField->currentText();
        });
        QCOMPARE(seenItems, expectedItems);
        QCOMPARE(seenText, expectedText);
        QCOMPARE(r.label, kPrompt);
        COMPARE_BYTES(fileBytes(path_), content.isNull() ? QByteArray("<no file>") : content);
    }

    void connectWritesList_data() {
        QTest::addColumn<Confirm>("how");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("after");
        const QByteArray none; // no file
        for (auto [how, name] : {std::pair{Confirm::Click, "click"}, std::pair{Confirm::Enter, "Enter"},
                                 std::pair{Confirm::KeypadEnter, "keypad Enter"}}) {
            QTest::addRow("%s: no file", name)
                << how << none << QString("myhost") << QByteArray("myhost\r\n");
            QTest::addRow("%s: case duplicates leave", name)
                << how << QByteArray("MYHOST\r\nother\r\nMyHost\r\n") << QString("myhost")
                << QByteArray("myhost\r\nother\r\n");
        }
        QTest::newRow("blanks only pass")
            << Confirm::Click << QByteArray("a\r\n") << QString("   ") << QByteArray("\r\na\r\n");
        QTest::newRow("typed text trimmed for the file")
            << Confirm::Enter << QByteArray("a\r\nB\r\n") << QString("  b  ") << QByteArray("b\r\na\r\n");
        QTest::newRow("Windows-1252 bytes written")
            << Confirm::Click << none << QString("h\u00e9te") << QByteArray("h\xe9te\r\n");
    }
    void connectWritesList() {
        QFETCH(Confirm, how);
        QFETCH(QByteArray, before);
        QFETCH(QString, typed);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            writeFile(path_, before);
        ConnectDialog form(user_, nullptr, path_);
        const Run r = run(form, [&] {
            type(form, typed);
            confirm(form, how);
        });
        QCOMPARE(r.result, ConnectDialog::ResultConnect);
        QVERIFY(!r.stayedOpen);
        COMPARE_BYTES(fileBytes(path_), after);
        // The main window takes the text as typed, blanks and all.
        COMPARE_BYTES(form.hostText(), bytes::toAnsi(typed));
        QCOMPARE(user_.beeps(), 0);
        QVERIFY(user_.texts(ScriptedUser::Kind::Error).isEmpty());
    }

    void emptyTextRefused_data() {
        addConfirmColumn();
        QTest::newRow("click") << Confirm::Click;
        QTest::newRow("Enter") << Confirm::Enter;
    }
    void emptyTextRefused() {
        QFETCH(Confirm, how);
        writeFile(path_, "hostA\r\n");
        ConnectDialog form(user_, nullptr, path_);
        const Run r = run(form, [&] {
            type(form, "");
            confirm(form, how);
        });
        QVERIFY(r.stayedOpen);
        QCOMPARE(r.label, kRequired);
        QCOMPARE(user_.beeps(), 1);
        QVERIFY(user_.texts(ScriptedUser::Kind::Error).isEmpty());
        COMPARE_BYTES(fileBytes(path_), "hostA\r\n");
        // Enter did not slip into the list either.
        QCOMPARE(items(form), QStringList{"hostA"});
    }

    void leaveWithoutConnecting_data() {
        QTest::addColumn<Leave>("how");
        QTest::newRow("Cancel") << Leave::CancelButton;
        QTest::newRow("close box") << Leave::CloseBox;
        QTest::newRow("Esc") << Leave::Escape;
    }
    void leaveWithoutConnecting() {
        QFETCH(Leave, how);
        const QByteArray before = "MYHOST\r\nother\r\n";
        writeFile(path_, before);
        ConnectDialog form(user_, nullptr, path_);
        const Run r = run(form, [&] {
            type(form, "myhost ");
            switch (how) {
            case Leave::CancelButton:
                QTest::mouseClick(form.cancelButton, Qt::LeftButton);
                break;
            case Leave::CloseBox:
                form.close();
                break;
            case Leave::Escape:
                QTest::keyClick(form.hostField->lineEdit(), Qt::Key_Escape);
                break;
            }
        });
        QVERIFY(!r.stayedOpen);
        QCOMPARE(r.result, ConnectDialog::ResultCancel);
        COMPARE_BYTES(fileBytes(path_), before);
        // The text is handed over after Cancel too.
        COMPARE_BYTES(form.hostText(), "myhost ");
    }

    // The list's folder is missing: the list reads as empty (nothing stands there), the write
    // fails, and the dialog stays open until the user has cleared the way.
    void writeFailureKeepsDialogOpen() {
        const QString folder = dir_.filePath("hosts");
        QDir(folder).removeRecursively();
        const QString path = folder + "/CORVANE.HST";
        ConnectDialog form(user_, nullptr, path);
        Run retry;
        const Run r = run(form, [&] {
            type(form, "myhost");
            confirm(form, Confirm::Click);
            // The user clears the way and tries again.
            if (form.isVisible()) {
                QDir(dir_.path()).mkpath("hosts");
                confirm(form, Confirm::Click);
                retry.stayedOpen = form.isVisible();
            }
        });
        QCOMPARE(user_.texts(ScriptedUser::Kind::Error).size(), 1);
        QVERIFY2(user_.texts(ScriptedUser::Kind::Error)[0].contains("CORVANE.HST"),
                 qPrintable(user_.texts(ScriptedUser::Kind::Error)[0]));
        QCOMPARE(user_.beeps(), 0);
        QCOMPARE(r.label, kPrompt);
        QVERIFY(!retry.stayedOpen);
        QCOMPARE(r.result, ConnectDialog::ResultConnect);
        COMPARE_BYTES(fileBytes(path), "myhost\r\n");
    }

    // A list that stands there but cannot be read shows empty; Connect leaves it as it is, says so,
    // and the connection goes ahead. A folder in its place fails the read for every user, root
    // included; a file without read permission does so only where permissions bind.
    void unreadableListIsNeverOverwritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << QString("folder");
        QTest::newRow("a write-only file") << QString("write-only");
        QTest::newRow("unreadable once the dialog is up") << QString("late");
    }
    void unreadableListIsNeverOverwritten() {
        QFETCH(QString, kind);
        const QByteArray hosts = "hostA\r\nhostB\r\n";
        QFile file(path_);
        if (kind == "folder") {
            QVERIFY(QDir(dir_.path()).mkpath("CORVANE.HST/inside"));
        } else {
            writeFile(path_, hosts);
        }
        if (kind == "write-only") {
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
            QFile probe(path_);
            if (probe.open(QIODevice::ReadOnly)) {
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                QSKIP("permissions do not stop this user (root) from reading; the folder row covers it");
            }
        }
        ConnectDialog form(user_, nullptr, path_);
        QStringList seenItems;
        const Run r = run(form, [&] {
            seenItems = items(form);
            if (kind == "late") {
                QVERIFY(QFile::remove(path_));
                QVERIFY(QDir(dir_.path()).mkpath("CORVANE.HST/inside"));
            }
            type(form, "myhost");
            confirm(form, Confirm::Click);
        });
        QCOMPARE(seenItems, (kind == "late" ? QStringList{"hostA", "hostB"} : QStringList{}));
        QVERIFY(!r.stayedOpen);
        QCOMPARE(r.result, ConnectDialog::ResultConnect);
        COMPARE_BYTES(form.hostText(), "myhost");
        QCOMPARE(user_.texts(ScriptedUser::Kind::Error),
                 QStringList{"The host list CORVANE.HST cannot be read; it was left unchanged."});
        if (kind == "write-only") {
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            COMPARE_BYTES(fileBytes(path_), hosts);
        } else {
            QVERIFY(QFileInfo(dir_.filePath("CORVANE.HST/inside")).isDir());
        }
        // Nothing else was left in the folder (no temporary file).
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"CORVANE.HST"});
    }

    // A long list: the drop-down offers the most recent hundred; Connect writes every line of the
    // file back behind the new name, less the one that names the same host.
    void longListOffersTheMostRecent() {
        QByteArray before;
        QStringList offered;
        QByteArray after = "host150\r\n";
        for (int i = 1; i <= 250; ++i) {
            const QByteArray name = "host" + QByteArray::number(i);
            before += name + "\r\n";
            if (i <= HostList::Offered)
                offered << QString::fromLatin1(name);
            if (i != 150)
                after += name + "\r\n";
        }
        writeFile(path_, before);
        ConnectDialog form(user_, nullptr, path_);
        QStringList seenItems;
        const Run r = run(form, [&] {
            seenItems = items(form);
            type(form, "HOST150 ");
            confirm(form, Confirm::Enter);
        });
        QCOMPARE(seenItems, offered);
        QCOMPARE(r.result, ConnectDialog::ResultConnect);
        COMPARE_BYTES(fileBytes(path_), after.replace("host150\r\n", "HOST150\r\n"));
    }

    // Every showing starts afresh: the error text goes and the file is read again.
    void nextShowingReadsAgain() {
        writeFile(path_, "a\r\nb\r\n");
        ConnectDialog form(user_, nullptr, path_);
        run(form, [&] {
            type(form, "");
            confirm(form, Confirm::Click);
        });
        QStringList seenItems;
        QString seenLabel;
        Run r = run(form, [&] {
            seenItems = items(form);
            seenLabel = form.hostLabel->text();
            type(form, "b");
            confirm(form, Confirm::Enter);
        });
        QCOMPARE(seenLabel, kPrompt);
        QCOMPARE(r.result, ConnectDialog::ResultConnect);
        QCOMPARE(seenItems, (QStringList{"a", "b"}));
        QString seenText;
        r = run(form, [&] {
            seenItems = items(form);
            seenText = form.hostField->currentText();
            form.cancelButton->click();
        });
        QCOMPARE(seenItems, (QStringList{"b", "a"}));
        QCOMPARE(seenText, QString("b"));
        QCOMPARE(r.result, ConnectDialog::ResultCancel);
    }
};

QTEST_MAIN(TestConnectDialog)
#include "test_connect_dialog.moc"
