#pragma once

// The process entry: the application object, its identity, the app object and the event loop.
class AppLauncher {
public:
    static int main(int argc, char* argv[]);

    // Organisation, domain, name, version and desktop file name; needs a QGuiApplication.
    static void configureApplication();

    static constexpr const char* bundleIdentifier = "ai.lumora.veduded";
};
