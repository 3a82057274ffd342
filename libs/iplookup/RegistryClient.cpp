#include "iplookup/RegistryClient.h"

#include "iplookup/BlockingHttp.h"

namespace kv {
namespace {

constexpr qsizetype kShortestAcceptedAnswer = 4;
constexpr qsizetype kLongestAcceptedAnswer = 20;
const QByteArray kErrorAnswer = QByteArrayLiteral("Error");

QByteArray pathOf(RegistryAction action)
{
    return action == RegistryAction::Lookup ? QByteArrayLiteral("regip.asp?action=query")
                                            : QByteArrayLiteral("regip.asp?action=regupdate");
}

// The host as it appears in the URL and the Host header; port 80 is left implicit.
QByteArray authorityOf(const QByteArray& host, quint16 port)
{
    const QByteArray name = host.contains(':') ? '[' + host + ']' : host;
    return port == 80 ? name : name + ':' + QByteArray::number(port);
}

QByteArray hostBytes(const QString& host)
{
    return host.trimmed().toUtf8();
}

HttpTimeouts timeoutsOf(const IpRegistryConfig& config)
{
    return {config.connectTimeoutMs, config.readTimeoutMs};
}

QByteArray requestAtHost(const QString& host, RegistryAction action, const RegistryCredentials& credentials,
                         const IpRegistryConfig& config)
{
    const QByteArray name = hostBytes(host);
    return exchangeHttp(name, config.port, registryRequest(name, config.port, action, credentials), timeoutsOf(config));
}

QByteArray lookupAtHost(const QString& host, const RegistryCredentials& credentials, const IpRegistryConfig& config)
{
    return addressInReply(requestAtHost(host, RegistryAction::Lookup, credentials, config));
}

bool isAcceptedPrimaryAnswer(const QByteArray& answer)
{
    return answer.size() >= kShortestAcceptedAnswer && answer.size() <= kLongestAcceptedAnswer
        && answer != kErrorAnswer;
}

} // namespace

QByteArray registryRequest(const QByteArray& host, quint16 port, RegistryAction action,
                           const RegistryCredentials& credentials)
{
    const QByteArray authority = authorityOf(host, port);
    return "GET http://" + authority + '/' + pathOf(action)
        + "&UserName=" + credentials.account.toPercentEncoding()
        + "&UserPWD=" + credentials.password.toPercentEncoding()
        + "&Company=" + credentials.company.toPercentEncoding()
        + " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: Close\r\n\r\n";
}

QByteArray addressInReply(const QByteArray& reply)
{
    static const QByteArray openTag = QByteArrayLiteral("<body>");
    static const QByteArray closeTag = QByteArrayLiteral("</body>");
    const QByteArray folded = reply.toLower();   // ASCII only, so offsets stay those of reply
    const qsizetype open = folded.indexOf(openTag);
    if (open < 0)
        return {};
    const qsizetype start = open + openTag.size();
    const qsizetype close = folded.indexOf(closeTag, start);
    if (close < 0)
        return {};
    return reply.mid(start, close - start).trimmed();
}

QByteArray lookupAddress(const RegistryCredentials& credentials, const IpRegistryConfig& config)
{
    QByteArray primary;
    try {
        primary = lookupAtHost(config.primaryHost, credentials, config);
    } catch (...) {
        primary.clear();   // a primary that fails counts as one without an answer
    }
    if (isAcceptedPrimaryAnswer(primary))
        return primary;
    try {
        const QByteArray secondary = lookupAtHost(config.secondaryHost, credentials, config);
        return secondary == kErrorAnswer ? QByteArray(kLookupFailureGbk) : secondary;
    } catch (...) {
        return QByteArray(kLookupFailureGbk);
    }
}

void registerAtBothHosts(const RegistryCredentials& credentials, const IpRegistryConfig& config)
{
    for (const QString& host : {config.primaryHost, config.secondaryHost}) {
        try {
            requestAtHost(host, RegistryAction::Register, credentials, config);
        } catch (...) {
            // One host failing must not keep the registration from the other.
        }
    }
}

} // namespace kv
