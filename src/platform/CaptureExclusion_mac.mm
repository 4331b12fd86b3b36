#include "platform/CaptureExclusion.h"

#include <QWidget>

#import <AppKit/AppKit.h>

struct CaptureExclusion::Private {};

CaptureExclusion::CaptureExclusion() : d(std::make_unique<Private>()) {}

CaptureExclusion::~CaptureExclusion() = default;

void CaptureExclusion::apply(QWidget* window, bool excluded)
{
    using Outcome = CaptureProtectionState::Outcome;
    NSView* view = window ? reinterpret_cast<NSView*>(window->winId()) : nil;
    NSWindow* nsWindow = view.window;
    if (!nsWindow) {
        setState({Outcome::failed, excluded, CaptureUnavailableReason::none, QStringLiteral("no native window")});
        return;
    }
    const NSWindowSharingType wanted = excluded ? NSWindowSharingNone : NSWindowSharingReadWrite;
    nsWindow.sharingType = wanted;
    if (nsWindow.sharingType != wanted) {
        setState({Outcome::failed, excluded, CaptureUnavailableReason::none,
                  QStringLiteral("sharingType reads back as %1").arg(long(nsWindow.sharingType))});
        return;
    }
    setState({Outcome::confirmed, excluded, CaptureUnavailableReason::none, QStringLiteral("sharingType read back")});
}
