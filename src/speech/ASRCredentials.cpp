#include "speech/ASRCredentials.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "platform/SecretService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

// The built-in pair comes from the build (CMake cache variables); the source holds no key.
#ifndef VEDUDED_BUNDLED_APP_ID
#define VEDUDED_BUNDLED_APP_ID ""
#endif
#ifndef VEDUDED_BUNDLED_ACCESS_TOKEN
#define VEDUDED_BUNDLED_ACCESS_TOKEN ""
#endif

namespace {

using Completion = std::function<void(bool ok, const QString& error)>;

// A configuration file is a few hundred bytes; anything far larger is not the sibling's file.
constexpr qint64 maxConfigBytes = 4 * 1024 * 1024;

bool onGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Secret store jobs always run on the GUI thread: QtKeychain queues its jobs in one executor that is not
// meant to be shared between threads.
void onGui(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// What the user reads when the secret store turned a job down: in plain words, never the bus's own text,
// which goes to the log.
QString secretStoreFailure(const char* what, QKeychain::Job* job)
{
    logWarn(QStringLiteral("[ASR] secret store: %1 failed: %2").arg(QLatin1String(what), job->errorString()));
    return L(secretServiceAvailable() ? L10nKey::secretStoreFailed : L10nKey::secretServiceMissing);
}

void complete(const Completion& completion, bool ok, const QString& error)
{
    if (completion)
        onGui([completion, ok, error] { completion(ok, error); });
}

struct SecretRead {
    QMutex mutex;
    bool done = false;
    std::optional<QString> value;
    QSemaphore finished;
};

// Starts a read on the GUI thread; `read` is filled and released when the store answers.
void startSecretRead(const std::shared_ptr<SecretRead>& read, QObject* context, std::function<void()> onDone)
{
    auto* job = new QKeychain::ReadPasswordJob(ASRCredentials::keychainService());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(ASRCredentials::accessTokenKey());
    QObject::connect(job, &QKeychain::Job::finished, context, [read, onDone](QKeychain::Job* j) {
        {
            QMutexLocker lock(&read->mutex);
            read->done = true;
            if (j->error() == QKeychain::NoError)
                read->value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
        }
        read->finished.release();
        if (onDone)
            onDone();
    });
    job->start();
}

// The token from the secret store, or nothing when it holds none, fails, or does not answer in time.
std::optional<QString> readSecretToken()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return std::nullopt;
    auto read = std::make_shared<SecretRead>();
    if (onGuiThread()) {
        // A bounded local loop: a locked or hung store must not hang the program. User input waits.
        QEventLoop loop;
        startSecretRead(read, &loop, [&loop] { loop.quit(); });
        bool done;
        {
            QMutexLocker lock(&read->mutex);
            done = read->done;
        }
        if (!done) {
            QTimer::singleShot(ASRCredentials::secretReadTimeoutMs, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    } else {
        onGui([read, app] { startSecretRead(read, app, {}); });
        read->finished.tryAcquire(1, ASRCredentials::secretReadTimeoutMs);
    }
    QMutexLocker lock(&read->mutex);
    return read->done ? read->value : std::nullopt;
}

std::optional<QString> settingsText(const QString& key)
{
    const QVariant v = UserSettings::shared().value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

} // namespace

QString ASRCredentials::appIDKey() { return QStringLiteral("asr.custom.appID"); }
QString ASRCredentials::accessTokenKey() { return QStringLiteral("asr.custom.accessToken"); }
QString ASRCredentials::keychainService() { return QStringLiteral("ai.lumora.veduded"); }

QString ASRCredentials::kestrelnoteConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Kestrelnote/config.json");
}

ASRCredentials ASRCredentials::bundled()
{
    return {QStringLiteral(VEDUDED_BUNDLED_APP_ID), QStringLiteral(VEDUDED_BUNDLED_ACCESS_TOKEN)};
}

std::optional<ASRCredentials> ASRCredentials::fromUserDefaults()
{
    const std::optional<QString> appID = settingsText(appIDKey());
    if (!appID)
        return std::nullopt;
    std::optional<QString> token = readSecretToken();
    if (!token)
        token = settingsText(accessTokenKey());
    if (!token || appID->isEmpty() || token->isEmpty())
        return std::nullopt;
    return ASRCredentials{*appID, *token};
}

std::optional<ASRCredentials> ASRCredentials::fromKestrelnote()
{
    // Only a regular file: opening a named pipe here would freeze the interface at every resolution.
    if (!QFileInfo(kestrelnoteConfigPath()).isFile())
        return std::nullopt;
    QFile file(kestrelnoteConfigPath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxConfigBytes)
        return std::nullopt;
    const QByteArray bytes = file.read(maxConfigBytes + 1);
    if (bytes.size() > maxConfigBytes)
        return std::nullopt;
    return fromKestrelnoteConfig(bytes);
}

std::optional<ASRCredentials> ASRCredentials::fromKestrelnoteConfig(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue asr = doc.object().value(QStringLiteral("asr"));
    if (!asr.isObject())
        return std::nullopt;
    const QJsonValue volcengine = asr.toObject().value(QStringLiteral("volcengine"));
    if (!volcengine.isObject() || volcengine.toObject().isEmpty())
        return std::nullopt;
    const QJsonValue appID = volcengine.toObject().value(QStringLiteral("app_id"));
    const QJsonValue token = volcengine.toObject().value(QStringLiteral("access_token"));
    if (!appID.isString() || !token.isString())
        return std::nullopt;
    if (appID.toString().isEmpty() || token.toString().isEmpty())
        return std::nullopt;
    return ASRCredentials{appID.toString(), token.toString()};
}

ASRCredentials::Resolved ASRCredentials::resolve()
{
    if (auto custom = fromUserDefaults())
        return {*custom, Source::custom};
    if (auto sibling = fromKestrelnote())
        return {*sibling, Source::kestrelnote};
    return {bundled(), Source::bundled};
}

ASRCredentials ASRCredentials::automatic()
{
    return resolve().credentials;
}

void ASRCredentials::storeCustom(const QString& appID, const QString& accessToken, Completion completion)
{
    const QString id = appID.trimmed();
    const QString token = accessToken.trimmed();
    if (id.isEmpty() || token.isEmpty()) {
        complete(completion, false, QStringLiteral("应用 ID 和访问令牌都不能为空。"));
        return;
    }
    onGui([id, token, completion] {
        auto* job = new QKeychain::WritePasswordJob(keychainService());
        job->setAutoDelete(true);
        // Never fall back to a cleartext copy: a failed store is reported instead.
        job->setInsecureFallback(false);
        job->setKey(accessTokenKey());
        job->setTextData(token);
        QObject::connect(job, &QKeychain::Job::finished, QCoreApplication::instance(), [id, completion](QKeychain::Job* j) {
            if (j->error() != QKeychain::NoError) {
                // Nothing changes: the earlier pair, if any, stays whole rather than pairing the new ID
                // with an old token.
                complete(completion, false, secretStoreFailure("store", j));
                return;
            }
            UserSettings::shared().setValue(appIDKey(), id);
            UserSettings::shared().remove(accessTokenKey());
            complete(completion, true, {});
        });
        job->start();
    });
}

void ASRCredentials::clearCustom(Completion completion)
{
    onGui([completion] {
        UserSettings::shared().remove(appIDKey());
        UserSettings::shared().remove(accessTokenKey());
        auto* job = new QKeychain::DeletePasswordJob(keychainService());
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(accessTokenKey());
        QObject::connect(job, &QKeychain::Job::finished, QCoreApplication::instance(), [completion](QKeychain::Job* j) {
            if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound)
                complete(completion, true, {});
            else
                complete(completion, false, secretStoreFailure("clear", j));
        });
        job->start();
    });
}
