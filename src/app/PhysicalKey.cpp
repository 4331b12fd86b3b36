/*
 * Maps a key event to one of the keys the view answers. The platform name decides which native
 * code is read and which table it is looked up in; events without a usable native code are judged
 * by their Qt key.
 */
#include "app/PhysicalKey.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <array>
#include <utility>

namespace {

using Table = std::array<std::pair<quint32, PhysicalKey>, 10>;

// X11 and Wayland report evdev codes + 8.
constexpr Table kXkbCodes {{{65, PhysicalKey::space}, {9, PhysicalKey::escape}, {116, PhysicalKey::down},
                            {111, PhysicalKey::up}, {26, PhysicalKey::e}, {21, PhysicalKey::equal},
                            {20, PhysicalKey::minus}, {33, PhysicalKey::p}, {113, PhysicalKey::left},
                            {114, PhysicalKey::right}}};
// Windows set-1 scan codes; Qt marks extended keys (the arrows) with 0x100.
constexpr Table kWindowsCodes {{{0x39, PhysicalKey::space}, {0x01, PhysicalKey::escape}, {0x150, PhysicalKey::down},
                                {0x148, PhysicalKey::up}, {0x12, PhysicalKey::e}, {0x0D, PhysicalKey::equal},
                                {0x0C, PhysicalKey::minus}, {0x19, PhysicalKey::p}, {0x14B, PhysicalKey::left},
                                {0x14D, PhysicalKey::right}}};
// macOS virtual key codes, which Qt reports as the native virtual key.
constexpr Table kMacCodes {{{49, PhysicalKey::space}, {53, PhysicalKey::escape}, {125, PhysicalKey::down},
                            {126, PhysicalKey::up}, {14, PhysicalKey::e}, {24, PhysicalKey::equal},
                            {27, PhysicalKey::minus}, {35, PhysicalKey::p}, {123, PhysicalKey::left},
                            {124, PhysicalKey::right}}};

// A code missing from the table gives none, and the caller does not then try the Qt key. That
// keeps position decisive: on Windows the keypad's down key reports 0x50, not 0x150, and so is not
// taken for the arrow.
PhysicalKey lookUp(const Table& table, quint32 code)
{
    for (const auto& [c, key] : table) {
        if (c == code)
            return key;
    }
    return PhysicalKey::none;
}

// Stands in for the tables when there is no hardware code, so here the layout does matter.
PhysicalKey fromQtKey(int key, bool keypad)
{
    // Shift turns the "=" and "-" keys into "+" and "_"; the keypad's own keys are other keys.
    if (keypad && (key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_Plus))
        return PhysicalKey::none;
    // Both the plain and the shifted symbol of a key lead to the same result, e.g. Key_Plus and
    // Key_Equal to equal.
    switch (key) {
    case Qt::Key_Space:
        return PhysicalKey::space;
    case Qt::Key_Escape:
        return PhysicalKey::escape;
    case Qt::Key_Down:
        return PhysicalKey::down;
    case Qt::Key_Up:
        return PhysicalKey::up;
    case Qt::Key_E:
        return PhysicalKey::e;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return PhysicalKey::equal;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return PhysicalKey::minus;
    case Qt::Key_P:
        return PhysicalKey::p;
    case Qt::Key_Left:
        return PhysicalKey::left;
    case Qt::Key_Right:
        return PhysicalKey::right;
    default:
        return PhysicalKey::none;
    }
}

} // namespace

// On a Dvorak layout under xcb, the key at the US E position types a full stop but reports code
// 26, so it still gives e.
PhysicalKey physicalKeyOf(const QKeyEvent& event)
{
    const QString platform = QGuiApplication::platformName();
    // A virtual key of 0 is treated as no code and goes on to the Qt key.
    if (platform == QLatin1String("cocoa") && event.nativeVirtualKey() != 0)
        return lookUp(kMacCodes, event.nativeVirtualKey());
    if (event.nativeScanCode() != 0) {
        if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
            return lookUp(kXkbCodes, event.nativeScanCode());
        if (platform == QLatin1String("windows"))
            return lookUp(kWindowsCodes, event.nativeScanCode());
    }
    // Also reached with a native code on a platform that has no table here, such as offscreen.
    return fromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}
