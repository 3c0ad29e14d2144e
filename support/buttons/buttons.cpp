/*
 * Reads the layout from the program's resources once, at the first call of buttons(), and keeps
 * the result until the program ends. One pass over the XML gathers the captions and descriptions
 * by object name and, apart from them, the tab stops; the two are then joined in tab order, and
 * the key and the spoken name are derived from each caption's ampersand.
 */
#include "buttons.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>

namespace {

// Each Button widget's caption and description, in the order of the layout's tab stops. A layout
// that does not read so ends the program: the tests would check nothing.
QList<ButtonFacts> read()
{
    QFile file(QStringLiteral(":/tolvar/umain.ui"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "buttons: the window's layout is not among the resources\n");
        std::abort();
    }
    QXmlStreamReader xml(&file);
    QHash<QString, ButtonFacts> found;
    QStringList order;
    QString button; // the object name of the Button being read, none outside one
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"widget") {
            // A widget of another class clears the name, so that its strings are not credited to a
            // button.
            button = xml.attributes().value(QLatin1String("class")) == u"Button"
                ? xml.attributes().value(QLatin1String("name")).toString()
                : QString();
            if (!button.isEmpty())
                found[button].object = button;
        } else if (xml.isEndElement() && xml.name() == u"widget") {
            button.clear();
        } else if (xml.isStartElement() && xml.name() == u"property") {
            // Remembered because the text comes in a string element inside the property; strings
            // of properties other than the two below are passed over.
            property = xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.isStartElement() && xml.name() == u"string" && !button.isEmpty()) {
            const QString text = xml.readElementText();
            if (property == u"text")
                found[button].caption = text;
            else if (property == u"accessibleDescription")
                found[button].description = text;
        } else if (xml.isStartElement() && xml.name() == u"tabstop") {
            order << xml.readElementText();
        }
    }
    QList<ButtonFacts> all;
    for (const QString& object : order) {
        if (!found.contains(object))
            continue; // the grid
        ButtonFacts facts = found.value(object);
        const qsizetype ampersand = facts.caption.indexOf('&');
        // An ampersand at the very end has no letter after it, and at() below would read past the
        // caption.
        if (ampersand < 0 || ampersand + 1 >= facts.caption.size()) {
            std::fprintf(
                stderr, "buttons: %s has no accelerator in its caption\n", qPrintable(object));
            std::abort();
        }
        // For "&Nächster Zeittakt" the ampersand is at 0: the name is "Nächster Zeittakt", the key
        // 'N' and the binding "Alt+N".
        facts.name = QString(facts.caption).remove(ampersand, 1);
        facts.key = facts.caption.at(ampersand + 1).toUpper();
        facts.keys = QStringLiteral("Alt+") + facts.key;
        all << facts;
    }
    // Comparing the sizes catches a button that is missing from the tab stops, which would
    // otherwise silently go untested.
    if (xml.hasError() || all.isEmpty() || all.size() != found.size()) {
        std::fprintf(stderr, "buttons: the window's layout does not read as expected: %s\n",
            qPrintable(xml.errorString()));
        std::abort();
    }
    return all;
}

} // namespace

const QList<ButtonFacts>& buttons()
{
    // Initialised once, even with several threads calling, so the reference handed out stays
    // valid.
    static const QList<ButtonFacts> all = read();
    return all;
}
