// The key map's byte strings read as 5250 operator keys and typed characters.
#include "tn5250/key_language.h"

#include <QTest>

using namespace tn5250;

namespace {

// Steps as numbers for the table: a key is 1000 + its value, a character its byte.
QList<int> encoded(const std::vector<KeyStep>& steps) {
    QList<int> out;
    for (const KeyStep& s : steps)
        out.append(s.isKey() ? 1000 + static_cast<int>(s.key) : s.character);
    return out;
}
int k(OperatorKey key) {
    return 1000 + static_cast<int>(key);
}

} // namespace

class KeyLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void everySequence_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("steps");
        struct Row {
            const char* name;
            QByteArray bytes;
            OperatorKey key;
        };
        const Row rows[] = {
            {"Attn", "\x01", OperatorKey::Attention},
            {"Backspace", "\x08", OperatorKey::Backspace},
            {"Clear screen",
             "\x1b"
             "C",
             OperatorKey::Clear},
            {"Cursor up", "\x1b[A", OperatorKey::Up},
            {"Cursor down", "\x1b[B", OperatorKey::Down},
            {"Cursor right", "\x1b[C", OperatorKey::Right},
            {"Cursor left", "\x1b[D", OperatorKey::Left},
            {"Delete", "\x7f", OperatorKey::Delete},
            {"Duplicate",
             "\x1b"
             "D",
             OperatorKey::Dup},
            {"End of Field", "\xff", OperatorKey::EndOfField},
            {"Enter", "\x0d", OperatorKey::Enter},
            {"Erase input", "\x05", OperatorKey::EraseInput},
            {"Error reset",
             "\x1b"
             "R",
             OperatorKey::ErrorReset},
            {"Field backspace", "\x1b\x09", OperatorKey::Backtab},
            {"Field exit", "\x0b", OperatorKey::FieldExit},
            {"Field minus",
             "\x1b"
             "M",
             OperatorKey::FieldMinus},
            {"Help", "\x1f", OperatorKey::Help},
            {"Home", "\x0f", OperatorKey::Home},
            {"Insert",
             "\x1b"
             "I",
             OperatorKey::Insert},
            {"New line", "\x1b\x0a", OperatorKey::NewLine},
            {"New line alone", "\x0a", OperatorKey::NewLine},
            {"Page down", "\x04", OperatorKey::RollUp},
            {"Page up", "\x02", OperatorKey::RollDown},
            {"Print",
             "\x1b"
             "P",
             OperatorKey::Print},
            {"System request",
             "\x1b"
             "S",
             OperatorKey::SystemRequest},
            {"Tab", "\x09", OperatorKey::Tab},
            {"Test Request", "\x14", OperatorKey::TestRequest},
            {"Erase EOF",
             "\x1b"
             "E",
             OperatorKey::EraseEof},
            {"Field plus",
             "\x1b"
             "F",
             OperatorKey::FieldPlus},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << r.bytes << QList<int>{k(r.key)};
        const char functionBytes[] = "1234567890-=!@#$%^&*()_+";
        for (int n = 1; n <= 24; ++n) {
            const QByteArray name = "F" + QByteArray::number(n);
            QTest::newRow(name.constData())
                << (QByteArray("\x1b") + functionBytes[n - 1]) << QList<int>{k(functionKey(n))};
        }
    }
    void everySequence() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, steps);
        QCOMPARE(encoded(decodeKeyBytes(bytes)), steps);
    }

    void strings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("steps");
        QTest::newRow("text") << QByteArray("Ab 1") << QList<int>{'A', 'b', ' ', '1'};
        QTest::newRow("Windows-1252 letters and the euro")
            << QByteArray("\xe9\x80\xa0\xfe") << QList<int>{0xE9, 0x80, 0xA0, 0xFE};
        QTest::newRow("a macro's sign-on")
            << QByteArray("QUSER\x0bpw\x0d")
            << QList<int>{
                   'Q', 'U', 'S', 'E', 'R', k(OperatorKey::FieldExit), 'p', 'w', k(OperatorKey::Enter)};
        QTest::newRow("Delete left") << QByteArray("\x1b[D\x7f")
                                     << QList<int>{k(OperatorKey::Left), k(OperatorKey::Delete)};
        QTest::newRow("2X Cursor right")
            << QByteArray("\x1b[C\x1b[C") << QList<int>{k(OperatorKey::Right), k(OperatorKey::Right)};
        QTest::newRow("an unknown escape is skipped") << QByteArray("\x1bZx") << QList<int>{'x'};
        QTest::newRow("an unknown control sequence is skipped whole")
            << QByteArray("\x1b[5~a\x1b[1;5Pb") << QList<int>{'a', 'b'};
        QTest::newRow("an unknown final byte") << QByteArray("\x1b[Zc") << QList<int>{'c'};
        QTest::newRow("a lone escape at the end") << QByteArray("a\x1b") << QList<int>{'a'};
        QTest::newRow("a control sequence cut short") << QByteArray("a\x1b[") << QList<int>{'a'};
        QTest::newRow("a control byte ends a control sequence")
            << QByteArray("\x1b[\x01") << QList<int>{k(OperatorKey::Attention)};
        QTest::newRow("escape escape") << QByteArray("\x1b\x1b"
                                                     "3")
                                       << QList<int>{k(OperatorKey::F3)};
        QTest::newRow("escape and a control byte not in the list")
            << QByteArray("\x1b\x03x") << QList<int>{'x'};
        QTest::newRow("other control bytes are skipped") << QByteArray("\x00\x03\x0c\x1a"
                                                                       "d",
                                                                       5)
                                                         << QList<int>{'d'};
        QTest::newRow("nothing") << QByteArray() << QList<int>{};
    }
    void strings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, steps);
        QCOMPARE(encoded(decodeKeyBytes(bytes)), steps);
    }
};

QTEST_GUILESS_MAIN(KeyLanguageTest)
#include "test_key_language.moc"
