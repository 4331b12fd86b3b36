#include "windows/QrCode.h"

#include "log/LumoraLogger.h"
#include "platform/LazyModule.h"

QImage qrCodeImage(const QString& text, int scale)
{
    // libqrencode sits in a module opened with the first code shown, not at start-up.
    using Encode = bool (*)(const QString& text, int scale, QImage* out);
    QString error;
    const auto encode = reinterpret_cast<Encode>(LazyModule::resolve(QStringLiteral("veduded-qrcode"), "veduded_qrcode_image", &error));
    QImage image;
    if (!encode || !encode(text, scale, &image))
        return {};
    return image;
}
