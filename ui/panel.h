// Panel: a plain container of other controls, which assistive technology sees as a panel.
#pragma once

#include <QFrame>

class Panel : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;
};
