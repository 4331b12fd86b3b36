#include "speech/ASRError.h"

ASRError ASRError::network(const QString& message) { return {Kind::network, 0, message}; }
ASRError ASRError::serverError(qint64 code, const QString& message) { return {Kind::serverError, code, message}; }
ASRError ASRError::noCredentials() { return {Kind::noCredentials, 0, {}}; }
ASRError ASRError::timeout() { return {Kind::timeout, 0, {}}; }
ASRError ASRError::fileUnreadable(const QString& message) { return {Kind::fileUnreadable, 0, message}; }
ASRError ASRError::transport(const QString& message, int networkError)
{
    return {Kind::transport, networkError, message};
}
ASRError ASRError::invalidJSON(const QString& message) { return {Kind::invalidJSON, 0, message}; }
ASRError ASRError::cancelled() { return {Kind::cancelled, 0, {}}; }
ASRError ASRError::invalidHost(const QString& host) { return {Kind::invalidHost, 0, host}; }
ASRError ASRError::responseTooLarge(qint64 limitBytes) { return {Kind::responseTooLarge, limitBytes, {}}; }
ASRError ASRError::invalidCertificates(const QString& path) { return {Kind::invalidCertificates, 0, path}; }
ASRError ASRError::submitTimeout(qint64 deadlineMs) { return {Kind::submitTimeout, deadlineMs, {}}; }
ASRError ASRError::queryTimeout(qint64 deadlineMs) { return {Kind::queryTimeout, deadlineMs, {}}; }
ASRError ASRError::overallTimeout(qint64 deadlineMs) { return {Kind::overallTimeout, deadlineMs, {}}; }

bool ASRError::isTimeout() const
{
    return m_kind == Kind::timeout || m_kind == Kind::submitTimeout || m_kind == Kind::queryTimeout
           || m_kind == Kind::overallTimeout;
}

namespace {

// "120", or "0.25" for the short deadlines tests use.
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0);
}

} // namespace

QString ASRError::description() const
{
    switch (m_kind) {
    case Kind::network:
        return QStringLiteral("网络错误：") + m_message;
    case Kind::serverError:
        return QStringLiteral("火山引擎返回 ") + QString::number(m_code) + QStringLiteral("：") + m_message;
    case Kind::noCredentials:
        return QStringLiteral("未找到 ASR 凭证（请安装Kestrelnote并完成首次登录）");
    case Kind::timeout:
        return QStringLiteral("对齐超时（60s 未完成）");
    case Kind::fileUnreadable:
    case Kind::transport:
    case Kind::invalidJSON:
        // The underlying failure's own text, as the layer below wrote it.
        return m_message;
    case Kind::cancelled:
        return QStringLiteral("Operation canceled");
    case Kind::invalidHost:
        return QStringLiteral("ASR 服务地址设置无效（asr.host 应为 主机名[:端口]）：") + m_message;
    case Kind::responseTooLarge:
        return QStringLiteral("火山引擎的响应过大（超过 %1 MB）").arg(m_code / (1024 * 1024));
    case Kind::invalidCertificates:
        return QStringLiteral("无法读取 ASR 受信任证书文件（asr.caCertificates）：") + m_message;
    case Kind::submitTimeout:
        return QStringLiteral("上传录音超时（%1s 未完成）").arg(seconds(m_code));
    case Kind::queryTimeout:
        return QStringLiteral("查询识别结果超时（%1s 未完成）").arg(seconds(m_code));
    case Kind::overallTimeout:
        return QStringLiteral("识别超时（%1s 未完成）").arg(seconds(m_code));
    }
    return {};
}
