#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The main window has no status bar: its caption is the status line. This holds the pieces that
// the caption is built from and builds it.
class TitleStatus {
public:
    static constexpr const char* VersionText = "corvane  Ver " CORVANE_VERSION "  ";
    static constexpr const char* StartCaption = "Corvane";
    static constexpr const char* NotConnected = "(not Connected)";
    static constexpr const char* RedrawingCaption = "Redrawing";
    static constexpr const char* NoMark = "    ";
    static constexpr const char* AttentionMark = " II ";
    static constexpr const char* NumberMark = "  II ";

    // Set at each connection attempt: the version text, two blanks, the host and two blanks.
    void setHost(const QByteArray& hostName);

    // The status line: prefix, row/column (two digits each, 1-based), gap, bells, last receive size
    // and the status mark.
    QByteArray buildStatusLine(int cursorCol, int cursorRow, int64_t bellCount, int lastChunkSize) const;

    // The status line, or nullopt when it would read as the one this gave last: the caption is
    // rebuilt only when its text changes, not for every receive pass. forgetShown() once the
    // caption shows anything else, so the next status line is given again.
    std::optional<QByteArray> changedStatusLine(int cursorCol, int cursorRow, int64_t bellCount,
                                                int lastChunkSize);
    void forgetShown() { shown_.reset(); }
    // Status lines changedStatusLine built: the work the tests count.
    int64_t StatusLinesBuilt = 0;

    QByteArray TitlePrefix;
    QByteArray TitleGap = NoMark;
    QByteArray StatusMark = NoMark;
    // What the status line shows while no mark stands: " REC" while a macro is recorded.
    QByteArray RestingMark = NoMark;
    static constexpr const char* RecordingMark = " REC";

private:
    // What a status line is built from; equal pieces give equal text.
    struct Pieces {
        int col = 0;
        int row = 0;
        int64_t bells = 0;
        int chunk = 0;
        QByteArray prefix;
        QByteArray gap;
        QByteArray mark;
        bool operator==(const Pieces&) const = default;
    };
    std::optional<Pieces> shown_;
};
