#pragma once

#include "terminal/screen_buffer.h"
#include "tests/unit/keyboard/keyboard_test_support.h"
#include "window/clipboard.h"

#include <QString>
#include <QStringList>

// A clipboard in memory, counting writes so a test can tell "unchanged" from "set to the same".
class FakeClipboard : public ClipboardPort {
public:
    QString text() const override { return clip; }
    void setText(const QString& t) override {
        clip = t;
        ++writes;
    }
    QString selectionText() const override { return primary; }
    void setSelectionText(const QString& t) override { primary = t; }

    QString clip;
    QString primary;
    int writes = 0;
};

// The marked cells as runs per row, "2:10-20 3:10-20", a single cell as "5:40"; "" for none.
inline QString marksOf(const ScreenBuffer& screen) {
    QStringList runs;
    for (int r = 0; r < screen.rows(); ++r) {
        for (int c = 0; c < screen.cols(); ++c) {
            if (!screen.selected(c, r))
                continue;
            const int first = c;
            while (c + 1 < screen.cols() && screen.selected(c + 1, r))
                ++c;
            runs << (first == c ? QString("%1:%2").arg(r).arg(c)
                                : QString("%1:%2-%3").arg(r).arg(first).arg(c));
        }
    }
    return runs.join(' ');
}

// Writes `text` into a row from column `col` on, as the host would.
inline void writeRow(ScreenBuffer& screen, int row, const QByteArray& text, int col = 0) {
    for (int i = 0; i < text.size(); ++i)
        screen.put(col + i, row, text[i], 0);
}
