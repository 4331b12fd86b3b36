#pragma once

#include <QString>
#include <functional>
#include <optional>

// The recognition service's application identifier and access token, and where they come from.
// The token is a secret: never log it, show it or write it to the settings file.
struct ASRCredentials {
    QString appID;
    QString accessToken;

    bool operator==(const ASRCredentials&) const = default;

    // Custom pair (settings + secret store), else the sibling application's file, else the built-in pair.
    static ASRCredentials automatic();
    static std::optional<ASRCredentials> fromUserDefaults();
    static std::optional<ASRCredentials> fromKestrelnote();
    static ASRCredentials bundled();

    // Trimmed values; reports through the completion whether the secret store took the token
    // (false + a reason text when the secret store is unavailable).
    static void storeCustom(const QString& appID, const QString& accessToken,
                            std::function<void(bool ok, const QString& error)> completion = {});
    static void clearCustom(std::function<void(bool ok, const QString& error)> completion = {});
};
