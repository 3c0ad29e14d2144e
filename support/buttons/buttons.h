// The window's five buttons as its own layout gives them (ui/umain.ui, built into the program by
// uic): what the tests and probes expect of each, read from that one table rather than written
// out again. buttons.py reads the same file for the Python tests.
#pragma once

#include <QChar>
#include <QList>
#include <QString>

struct ButtonFacts {
    QString object; // the object's name: "btnNext"
    QString caption; // the button's text, its ampersand before the key: "&Nächster Zeittakt"
    QString name; // the caption without the ampersand, as screen readers say it
    QChar key; // the accelerator's letter in upper case: 'N'
    QString keys; // as assistive technology gives the key binding: "Alt+N"
    QString description; // the accessible description
};

// In the layout's tab order.
const QList<ButtonFacts>& buttons();
