#pragma once

// Lets pending window messages run (paints, clicks, keys, the reader thread's hand-overs). Whoever
// calls it must expect anything event-driven to run inside the call.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessWindowsMessages() = 0;
};
