#pragma once

#include "transport/send_origin.h"
#include "transport/send_source.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

// What the keyboard, the keypad, the hotspots, the macros and auto refresh need of the session.
// The terminal session implements it. SendString and ProcessWindowsMessages let pending window
// events run, so any caller may be re-entered.
class HostPort {
public:
    virtual ~HostPort() = default;
    virtual void SendString(const QByteArray& bytes) = 0; // sends, then lets pending events run
    // The same, saying whose bytes these are: a session trace records the origin, and leaves out
    // what a user wrote.
    virtual void sendFrom(SendOrigin origin, const QByteArray& bytes) {
        (void)origin;
        SendString(bytes);
    }
    // Bytes made as the socket takes them (a long paste), in order as one send: everything sent
    // later waits behind all of them. A host that cannot wait for the socket makes them at once.
    virtual void sendPieces(SendOrigin origin, std::unique_ptr<SendSource> source) {
        QByteArray all;
        while (source && source->remaining() > 0) {
            const QByteArray piece = source->take(source->remaining());
            if (piece.isEmpty())
                break;
            all += piece;
        }
        sendFrom(origin, all);
    }
    virtual void ProcessWindowsMessages() = 0;
    virtual void MoveCursor() = 0; // brings the host cursor to the screen's TargetRow/TargetCol
    // Makes (col, row), 0-based, the screen's target cell and brings the host cursor there.
    virtual void moveCursorTo(int col, int row) = 0;
    // The clock's milliseconds when the last receive pass ended; 0 when nothing has come since the
    // reset. A macro's quiet-period wait reads it.
    virtual int64_t lastReceiveMs() const = 0;
    virtual void resetLastReceive() = 0;
    virtual void showStatusLine() = 0;
    // A 5250 session: the keys are 5250 operations on a display kept here, not byte strings for
    // the host to read, so an attention key needs no Cursor up, Cursor down after it.
    virtual bool speaks5250() const { return false; }
    virtual void setStatusMark(const QByteArray& mark) = 0;
};
