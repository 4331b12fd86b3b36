#pragma once

#include <QImage>
#include <QString>

// A QR code of text (UTF-8, error correction M) as a black-on-white image with a four-module quiet
// zone, each module `scale` pixels; a null image when the text does not fit in a QR code or the QR
// module cannot be opened (logged; callers show the link without its code).
QImage qrCodeImage(const QString& text, int scale);
