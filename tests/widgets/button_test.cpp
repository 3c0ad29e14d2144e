// Tests of the push button, Button: its accelerator, and Enter, Space and clicks while focused.
#include "button.h"
#include "buttons.h"
#include "umain.h"
#include "windowcase.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Sends key and mouse events to the main window's push buttons and counts their clicked signals.
// One test takes each button from buttons() as a data row and presses its Alt accelerator while
// the grid has the focus; the other focuses btnStart and works it directly. The counts run on
// through a test, so each expected number includes the clicks before it.
class TestButton : public WindowCase {
    Q_OBJECT

private slots:
    void acceleratorsClickAtOnceForEveryPress_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("text");
        for (const ButtonFacts& b : buttons()) {
            // Qt::Key values for A to Z equal the capital letters' character codes, so 'S' (0x53)
            // gives Qt::Key_S; the text is lower case, as typed without Shift.
            QTest::newRow(qPrintable(b.object))
                << b.object << Qt::Key(b.key.unicode()) << QString(b.key.toLower());
        }
    }
    void acceleratorsClickAtOnceForEveryPress()
    {
        QFETCH(QString, button);
        QFETCH(Qt::Key, key);
        QFETCH(QString, text);
        TfrmMain& w = quiet();
        auto* b = w.findChild<QPushButton*>(button);
        QSignalSpy clicks(b, &QPushButton::clicked);
        QWidget* focus = w.Spielfeld;
        focus->setFocus();
        pressKey(focus, key, Qt::AltModifier, text, false);
        QCOMPARE(clicks.count(), 1);
        for (int i = 0; i < 5; ++i)
            pressKey(focus, key, Qt::AltModifier, text, true); // held: the key repeats
        // One click from the first press plus one for each of five repeats, with no release sent.
        QCOMPARE(clicks.count(), 6);
        pressKey(focus, key, Qt::AltModifier | Qt::ShiftModifier, text.toUpper(), false);
        QCOMPARE(clicks.count(), 7);
        // An accelerator must click without taking the focus from the grid.
        QCOMPARE(QApplication::focusWidget(), focus);
    }

    void focusedButtonClicksOnEnterReleaseAndSpace()
    {
        TfrmMain& w = quiet();
        QSignalSpy clicks(w.btnStart, &QPushButton::clicked);
        w.btnStart->setFocus();
        // Press and release are sent apart to show that Return clicks only on release.
        QTest::keyPress(w.btnStart, Qt::Key_Return);
        QCOMPARE(clicks.count(), 0);
        QTest::keyRelease(w.btnStart, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
        QTest::keyClick(w.btnStart, Qt::Key_Enter);
        QCOMPARE(clicks.count(), 2);
        QTest::keyClick(w.btnStart, Qt::Key_Space);
        QCOMPARE(clicks.count(), 3);
        QTest::mouseClick(w.btnStart, Qt::LeftButton);
        QCOMPARE(clicks.count(), 4);
        // The right button must leave the count at 4.
        QTest::mouseClick(w.btnStart, Qt::RightButton);
        QCOMPARE(clicks.count(), 4);
        QVERIFY(w.tmrAnimation->enabled());
    }
};

QTEST_MAIN(TestButton)
#include "button_test.moc"
