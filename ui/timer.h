// Timer: a repeating timer switched on and off like a property. Switching on a timer that
// already runs keeps its rhythm; QTimer::start() would restart it.
//
// An enabled timer can rest: it stays enabled, but schedules no tick until it is woken, and then
// ticks one interval later and on in its rhythm. Its owner lets it rest when a tick found nothing
// to do, and wakes it whenever something gives it work again.
#pragma once

#include <QTimer>

class Timer : public QTimer {
    Q_OBJECT

public:
    using QTimer::QTimer;

    bool enabled() const { return on; }
    void setEnabled(bool enable)
    {
        if (enable == on)
            return;
        on = enable;
        if (on)
            start();
        else
            stop();
    }

    // Enabled and resting: no tick is scheduled.
    bool resting() const { return on && !isActive(); }
    // No more ticks until wake(); enabled() stays as it is.
    void rest() { stop(); }
    // Ticks again if enabled and resting; a timer that ticks keeps its rhythm.
    void wake()
    {
        if (resting())
            start();
    }

private:
    bool on = false;
};
