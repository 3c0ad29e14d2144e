// Timer: a repeating timer switched on and off like a property. Switching on a timer that
// already runs keeps its rhythm; QTimer::start() would restart it.
#pragma once

#include <QTimer>

class Timer : public QTimer {
    Q_OBJECT

public:
    using QTimer::QTimer;

    bool enabled() const { return isActive(); }
    void setEnabled(bool on)
    {
        if (on == isActive())
            return;
        if (on)
            start();
        else
            stop();
    }
};
