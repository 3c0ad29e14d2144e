// The reader of xwd's window dumps, which the tests' screenshots of an X display are.
#pragma once

#include <QByteArray>
#include <QImage>

// The picture in a dump that xwd wrote, or a null image when the dump is short or its pixels
// are neither 24 nor 32 bits.
QImage imageFromXwd(const QByteArray& dump);
