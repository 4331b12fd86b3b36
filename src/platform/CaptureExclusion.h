#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QWidget;

// Withholding the prompt window from screen capture and recording, where the window system can,
// and what came of the last request. The window stays fully visible and usable on the user's own
// display either way. Everything that shows or logs the protection reads it from here.

// Why a session cannot withhold windows from capture.
enum class CaptureUnavailableReason {
    none,
    x11,                       // any X11 client can read the screen
    compositorWithoutFacility, // a Wayland compositor (or a KWin) without a per-window exclusion
    offscreen,                 // no window system at all (the offscreen or minimal platform)
    systemTooOld,              // e.g. Windows before 10 2004, where the request blacks the window out
};

struct CaptureProtectionState {
    enum class Outcome {
        pending,      // asked; the window system has not answered yet
        applied,      // the window system took the request, not (yet) read back
        confirmed,    // read back from the window system: it holds
        unavailable,  // this session has no such facility (see reason)
        failed,       // the window system refused or lost the request (see detail)
    };
    Outcome outcome = Outcome::pending;
    bool excluded = true;   // what was asked: withheld from capture (true) or shown to it (false)
    CaptureUnavailableReason reason = CaptureUnavailableReason::none;
    QString detail;         // failed: the platform's error; unavailable: what was found, for the log

    // Only true when the window is withheld from capture as far as we can know.
    bool isProtected() const { return excluded && (outcome == Outcome::applied || outcome == Outcome::confirmed); }
    bool operator==(const CaptureProtectionState&) const = default;
};

// One log line in English stating the outcome, never "hidden" when it is not.
QString describeCaptureProtection(const CaptureProtectionState& state);

class CaptureExclusion : public QObject {
    Q_OBJECT
public:
    static CaptureExclusion& shared();
    ~CaptureExclusion() override;

    // excluded = true withholds the window from capture, false shows it to capture again. Creates the
    // native window when needed. The outcome may come later (stateChanged); a newer request replaces
    // an older one still under way.
    void apply(QWidget* window, bool excluded);
    CaptureProtectionState state() const { return m_state; }

signals:
    void stateChanged(const CaptureProtectionState& state);

private:
    CaptureExclusion();
    // Stores, logs and announces a new state (also when a later report repeats it, nothing is sent).
    void setState(const CaptureProtectionState& state);

    struct Private;   // per platform
    std::unique_ptr<Private> d;
    CaptureProtectionState m_state;
    bool m_reported = false;
};

// Older entry points, kept for callers that only need a yes or no.
// True unless this session is known to have no facility at all.
bool captureExclusionSupported();
// Asks as CaptureExclusion::apply does; false when the request is known to have no effect.
bool applyCaptureExclusion(QWidget* window, bool excluded);
