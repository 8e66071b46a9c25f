/*
 * Fetches a selection's bytes by acting as an X client of its own: it connects, makes a small
 * unmapped window, asks the selection's owner to write the text into a property of that window,
 * and reads the property back. Small text arrives in one read; for INCR the same read-and-delete
 * step repeats, paced by property events. waitFor does the waiting between steps, and a failure at
 * any step gives nullopt, never partial text. The connection lives for one call, and the early
 * returns rely on its owner object to close it.
 */
#include "window/ui/x11_selection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace {

// xcb hands out replies and events as malloc'd blocks, so they need free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Closing the connection also makes the server destroy the window and its property, so no return
// path has to do so.
struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

using Clock = std::chrono::steady_clock;

// Costs a round trip to the server. The 0 means the atom is created if it does not exist yet, so
// NONE here means the request failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event that `wanted` takes, waiting until `deadline`; others are dropped (this
// connection's window hears nothing else worth keeping).
template <typename Wanted>
Reply<xcb_generic_event_t> waitFor(xcb_connection_t* c, Clock::time_point deadline, Wanted wanted) {
    for (;;) {
        // Drain xcb's own queue before sleeping: an event may have been read from the socket while
        // a reply was awaited, and poll() would not report it.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            Reply<xcb_generic_event_t> event(raw);
            if (wanted(*event))
                return event;
        }
        // Without this check a closed connection would make poll() return at once, and the loop
        // would spin until the deadline.
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

} // namespace

std::optional<QByteArray> readX11Selection(bool primary, int limitMs) {
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = connection.get();
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return std::nullopt;
    const xcb_atom_t selection = primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atom(c, "CLIPBOARD");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t incr = atom(c, "INCR");
    const xcb_atom_t property = atom(c, "CORVANE_PASTE");
    if (selection == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE || incr == XCB_ATOM_NONE ||
        property == XCB_ATOM_NONE)
        return std::nullopt;

    const xcb_window_t window = xcb_generate_id(c);
    // Asked for at creation, before the conversion request, so that no piece of an INCR transfer
    // can go unnoticed.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_convert_selection(c, window, selection, utf8, property, XCB_CURRENT_TIME);
    // waitFor only reads, so the requests must be pushed out first.
    xcb_flush(c);

    const auto limit = std::chrono::milliseconds(limitMs);
    const Reply<xcb_generic_event_t> notified =
        waitFor(c, Clock::now() + limit, [](const xcb_generic_event_t& e) {
            // The top bit marks events sent by another client, as an owner's answer is: 159 & 0x7F
            // gives 31, XCB_SELECTION_NOTIFY.
            return (e.response_type & 0x7F) == XCB_SELECTION_NOTIFY;
        });
    if (!notified)
        return std::nullopt;
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE)
        return std::nullopt; // no owner, or none that makes UTF8_STRING

    // Taken and deleted in one request; deleting is what asks an INCR owner for the next piece.
    const auto take = [&]() {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
    };
    const Reply<xcb_get_property_reply_t> first = take();
    if (!first)
        return std::nullopt;
    const auto valueOf = [](const xcb_get_property_reply_t& reply) {
        return QByteArray(static_cast<const char*>(xcb_get_property_value(&reply)),
                          xcb_get_property_value_length(&reply));
    };
    if (first->type != incr)
        return first->type == utf8 ? std::optional(valueOf(*first)) : std::nullopt;

    // INCR: the owner sends piece after piece, each once the last has been deleted, and an empty
    // one at the end. Its first value is at least the size, so room is made once.
    QByteArray all;
    if (xcb_get_property_value_length(first.get()) >= 4) {
        uint32_t atLeast = 0;
        std::memcpy(&atLeast, xcb_get_property_value(first.get()), sizeof atLeast);
        // The size is the owner's claim, so the reservation stops at 1 GiB: a claim of 3 GiB
        // reserves 1, and append can still grow beyond it.
        all.reserve(static_cast<qsizetype>(std::min<uint32_t>(atLeast, 1u << 30)));
    }
    xcb_flush(c);
    for (;;) {
        // Each piece gets a fresh deadline, so a long transfer may take more than limitMs in
        // total.
        const Reply<xcb_generic_event_t> changed =
            waitFor(c, Clock::now() + limit, [window, property](const xcb_generic_event_t& e) {
                if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                // Our own deletions raise this event too, with another state; taking one for a new
                // piece would read an absent property as the empty end mark.
                return p.window == window && p.atom == property && p.state == XCB_PROPERTY_NEW_VALUE;
            });
        if (!changed)
            return std::nullopt;
        const Reply<xcb_get_property_reply_t> piece = take();
        if (!piece)
            return std::nullopt;
        const int length = xcb_get_property_value_length(piece.get());
        if (length == 0)
            return all;
        all.append(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
        xcb_flush(c);
    }
}
