#include "terminal/title_status.h"

void TitleStatus::setHost(const QByteArray& hostName) {
    TitlePrefix = QByteArray(VersionText) + "  " + hostName + "  ";
}

static QByteArray twoDigits(int zeroBased) {
    QByteArray s = QByteArray::number(zeroBased + 1);
    if (zeroBased < 9)
        s.prepend('0');
    return s;
}

QByteArray TitleStatus::buildStatusLine(int cursorCol, int cursorRow, int64_t bellCount,
                                        int lastChunkSize) const {
    QByteArray s = TitlePrefix;
    s += twoDigits(cursorRow);
    s += '/';
    s += twoDigits(cursorCol);
    s += TitleGap;
    s += ' ';
    s += QByteArray::number(bellCount);
    s += ' ';
    s += QByteArray::number(lastChunkSize);
    s += ' ';
    s += StatusMark == NoMark ? RestingMark : StatusMark;
    return s;
}

std::optional<QByteArray> TitleStatus::changedStatusLine(int cursorCol, int cursorRow, int64_t bellCount,
                                                         int lastChunkSize) {
    // The pieces are compared, not the text: comparing them costs no allocation, building does.
    Pieces now{cursorCol,
               cursorRow,
               bellCount,
               lastChunkSize,
               TitlePrefix,
               TitleGap,
               StatusMark == NoMark ? RestingMark : StatusMark};
    if (shown_ && *shown_ == now)
        return std::nullopt;
    shown_ = std::move(now);
    ++StatusLinesBuilt;
    return buildStatusLine(cursorCol, cursorRow, bellCount, lastChunkSize);
}
