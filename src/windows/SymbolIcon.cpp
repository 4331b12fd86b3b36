#include "windows/SymbolIcon.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>

namespace {

// Symbol names are dotted lower-case words; anything else (paths, "..", other case) is not a symbol.
bool isSymbolName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return name.size() <= 64 && pattern.match(name).hasMatch();
}

QSvgRenderer* rendererFor(const QString& path)
{
    // Renderers are kept for the run: the same dozen symbols are drawn again on every hover and stage change.
    // The cache owns them (a null entry remembers a missing or broken file) and deletes them at exit.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> cache;
    const auto it = cache.find(path);
    if (it != cache.end())
        return it->second.get();
    std::unique_ptr<QSvgRenderer> renderer;
    if (QFile::exists(path)) {
        renderer = std::make_unique<QSvgRenderer>(path);
        if (!renderer->isValid())
            renderer.reset();
    }
    return cache.emplace(path, std::move(renderer)).first->second.get();
}

} // namespace

QString SymbolIcon::resourcePath(const QString& name)
{
    if (!isSymbolName(name))
        return {};
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

bool SymbolIcon::exists(const QString& name)
{
    const QString path = resourcePath(name);
    return !path.isEmpty() && rendererFor(path) != nullptr;
}

int SymbolIcon::sideFor(double pointSize)
{
    // A symbol at a point size is drawn a little taller than text of that size.
    if (!std::isfinite(pointSize) || pointSize <= 0)
        return 0;
    return std::min(512, int(std::lround(pointSize * 1.2)));
}

QPixmap SymbolIcon::pixmap(const QString& name, const QColor& tint, double pointSize, qreal devicePixelRatio)
{
    const QString path = resourcePath(name);
    const int side = sideFor(pointSize);
    if (path.isEmpty() || side <= 0)
        return {};
    QSvgRenderer* renderer = rendererFor(path);
    if (!renderer)
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int px = std::max(1, int(std::ceil(side * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, px, px));
        // The drawing is a mask: keep its coverage, take the tint's colour and alpha.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(dpr);
    return result;
}

QIcon SymbolIcon::make(const QString& name, const QColor& tint, double pointSize)
{
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm = pixmap(name, tint, pointSize, dpr);
        if (pm.isNull())
            return {};
        icon.addPixmap(pm);
    }
    return icon;
}
