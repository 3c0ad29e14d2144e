/*
 * Replaces the application font when its requested family resolves to a different one.
 */
#include "interfacefont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace interfacefont {

void install()
{
    QFont font = QApplication::font();
    // QFontInfo gives the family actually matched, QFont the one requested.
    if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0)
        return;
    // Earlier names win; with none installed the font stays unchanged.
    for (const char* family : { "Segoe UI", "Tahoma", "DejaVu Sans", "Liberation Sans" }) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            font.setFamilies({ QString::fromLatin1(family) });
            QApplication::setFont(font);
            return;
        }
    }
}

} // namespace interfacefont
