// The QR code module (see windows/QrCode.h): libqrencode is opened with the first code shown.
#include <QImage>
#include <QString>

#include <QPainter>

#include <qrencode.h>

// Returns false and leaves *out alone if the text can't be encoded, for instance because it is too
// long.
extern "C" Q_DECL_EXPORT bool veduded_qrcode_image(const QString& text, int scale, QImage* out)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return false;
    constexpr int quiet = 4;
    const int modules = code->width;
    // 21 modules at scale 3 give (21 + 2 * 4) * 3 = 87 pixels.
    const int side = (modules + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Only the lowest bit tells dark from light.
            if (code->data[y * modules + x] & 1)
                p.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    // Painting must end before the image is moved away.
    p.end();
    QRcode_free(code);
    *out = std::move(image);
    return true;
}
