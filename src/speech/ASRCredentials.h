#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The recognition service's application identifier and access token, and where they come from.
// The token is a secret: never log it, show it or write it to the settings file.
struct ASRCredentials {
    QString appID;
    QString accessToken;

    bool operator==(const ASRCredentials&) const = default;

    // True when either field is empty: a build without a built-in pair resolves to an empty one when the
    // user has no other source, and requests cannot be made with it.
    bool isEmpty() const { return appID.isEmpty() || accessToken.isEmpty(); }

    enum class Source { custom, kestrelnote, bundled };
    struct Resolved;

    // Custom pair (settings + secret store), else the sibling application's file, else the built-in pair.
    static ASRCredentials automatic();
    // The pair automatic() yields together with its source, reading each store once.
    static Resolved resolve();
    static std::optional<ASRCredentials> fromUserDefaults();
    static std::optional<ASRCredentials> fromKestrelnote();
    // The pair in the bytes of the sibling application's configuration file, if it holds one.
    static std::optional<ASRCredentials> fromKestrelnoteConfig(const QByteArray& bytes);
    static ASRCredentials bundled();

    // Trimmed values; reports through the completion whether the secret store took the token
    // (false + a reason text when the secret store is unavailable).
    static void storeCustom(const QString& appID, const QString& accessToken,
                            std::function<void(bool ok, const QString& error)> completion = {});
    static void clearCustom(std::function<void(bool ok, const QString& error)> completion = {});

    // Where the names live: settings keys, the secret store's service and item, the sibling file.
    static QString appIDKey();            // "asr.custom.appID"
    static QString accessTokenKey();      // "asr.custom.accessToken" (secret item and legacy settings key)
    static QString keychainService();     // "ai.lumora.veduded"
    static QString kestrelnoteConfigPath();
    // A secret store that does not answer within this time is treated as holding no token.
    static constexpr int secretReadTimeoutMs = 3000;
};

struct ASRCredentials::Resolved {
    ASRCredentials credentials;
    Source source = Source::bundled;
};
