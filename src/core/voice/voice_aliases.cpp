#include "core/voice/voice_aliases.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/backend_address.h"
#include "core/api/tls_trust.h"
#include "core/app/replaceable.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"

#include "network_access.h"
#include "whole_file_writer.h"
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcVoiceAliases, "nuravo.voice.aliases")

namespace {

const QString kServedFile = QStringLiteral("voice_aliases.json");
const QString kLearnedFile = QStringLiteral("voice_aliases_learned.json");

class QtDebounceTimer : public DebounceTimer {
  public:
    void restart(std::chrono::milliseconds delay, std::function<void()> fire) override {
        m_fire = std::move(fire);
        m_timer.setSingleShot(true);
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fire)
                m_fire();
        });
        m_timer.start(delay);
    }

  private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
    std::function<void()> m_fire;
};

std::optional<QByteArray> readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool usableLength(const QString &word) {
    return !word.isEmpty() && word.size() <= VoiceAliases::kMaxWordLength;
}

} // namespace

VoiceAliases::VoiceAliases(ApiClient *api, PreferenceStore *prefs, QObject *parent)
    : QObject(parent), m_api(api ? api : &ApiClient::instance()), m_prefs(prefs),
      m_saveTimer(std::make_unique<QtDebounceTimer>()),
      m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }), m_deviceId([this] {
          return this->prefs().getString(QStringLiteral("device_id")).value_or(QString());
      }) {}

VoiceAliases::~VoiceAliases() = default;

VoiceAliases &VoiceAliases::instance() {
    return Replaceable<VoiceAliases>::get();
}

void VoiceAliases::setInstance(VoiceAliases *aliases) {
    Replaceable<VoiceAliases>::replace(aliases);
}

void VoiceAliases::setSaveTimer(std::unique_ptr<DebounceTimer> timer) {
    m_saveTimer = std::move(timer);
}

PreferenceStore &VoiceAliases::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QString VoiceAliases::dataFolder() const {
    return m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                              : m_folder;
}

QString VoiceAliases::filePath(const QString &name) const {
    return QDir(dataFolder()).filePath(name);
}

bool VoiceAliases::mergeInto(AliasTable &table, const QByteArray &text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError)
        return false;
    if (!doc.isObject())
        return true;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (table.size() >= kMaxKeys)
            continue;
        const QString key = ArabicNormalizer::normalize(it.key());
        if (!usableLength(key) || !it.value().isArray())
            continue;
        QSet<QString> &variants = table[key];
        for (const QJsonValue &v : it.value().toArray()) {
            if (variants.size() >= kMaxVariantsPerKey)
                break;
            const QString variant = ArabicNormalizer::normalize(v.toString());
            if (usableLength(variant) && variant != key)
                variants.insert(variant);
        }
    }
    return true;
}

void VoiceAliases::load() {
    AliasTable merged;
    if (const auto asset = readFile(m_assetPath)) {
        if (!mergeInto(merged, *asset))
            qCDebug(lcVoiceAliases) << "[voice-aliases] bundled table unreadable";
    }
    if (const auto served = readFile(filePath(kServedFile))) {
        AliasTable attempt = merged;
        if (mergeInto(attempt, *served))
            merged = std::move(attempt);
    }
    if (const auto learnedText = readFile(filePath(kLearnedFile))) {
        AliasTable attempt = merged;
        if (mergeInto(attempt, *learnedText)) {
            merged = std::move(attempt);
            const QJsonDocument doc = QJsonDocument::fromJson(*learnedText);
            const QJsonObject o = doc.object();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!it.value().isArray())
                    continue;
                const QString meant = ArabicNormalizer::normalize(it.key());
                if (meant.isEmpty())
                    continue;
                QStringList variants;
                for (const QJsonValue &v : it.value().toArray()) {
                    const QString heard = ArabicNormalizer::normalize(v.toString());
                    if (!heard.isEmpty() && !variants.contains(heard))
                        variants.append(heard);
                }
                m_learned.insert(meant, variants);
            }
        }
    }
    for (auto it = m_learned.cbegin(); it != m_learned.cend(); ++it) {
        QSet<QString> &set = merged[it.key()];
        for (const QString &heard : it.value())
            set.insert(heard);
    }
    ArabicNormalizer::setAliasVariants(std::move(merged));
}

void VoiceAliases::learn(const QString &heardText, const QString &meantText) {
    const QString heard = ArabicNormalizer::normalize(heardText);
    const QString meant = ArabicNormalizer::normalize(meantText);
    if (heard.isEmpty() || meant.isEmpty() || heard == meant || heard.size() < 2)
        return;
    QStringList &variants = m_learned[meant];
    if (variants.contains(heard) || variants.size() >= kMaxLearnedPerWord)
        return;
    variants.append(heard);
    ArabicNormalizer::aliasVariants()[meant].insert(heard);
    m_saveTimer->restart(kSaveDelay, [this] { saveLearned(); });
}

bool VoiceAliases::saveLearned() {
    QJsonObject o;
    for (auto it = m_learned.cbegin(); it != m_learned.cend(); ++it)
        o.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QString why;
    if (!WholeFileWriter::write(filePath(kLearnedFile), QJsonDocument(o).toJson(QJsonDocument::Compact),
                                &why)) {
        qCDebug(lcVoiceAliases) << "[voice-aliases] saving learned variants failed:" << why;
        return false;
    }
    return true;
}

QCoro::Task<void> VoiceAliases::refreshFromServer() {
    const QUrl url(BackendAddress::configured(prefs()) + QStringLiteral("/voice/aliases.json"));
    if (url.scheme() != QLatin1String("https")) {
        qCDebug(lcVoiceAliases) << "[voice-aliases] refresh skipped: not https";
        co_return;
    }
    // A plain client of its own: no bearer token goes with this request.
    const std::unique_ptr<QNetworkAccessManager> nam(NetworkAccess::create());
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    TlsTrust::apply(request);
    std::unique_ptr<QNetworkReply> reply(nam->get(request));
    QByteArray body;
    bool tooLarge = false;
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&body, &tooLarge, raw] {
        body += raw->readAll();
        if (body.size() > VoiceAliases::kMaxServedBytes) {
            tooLarge = true;
            raw->abort();
        }
    });
    co_await qCoro(raw).waitForFinished();
    if (!tooLarge)
        body += raw->readAll();

    QString why;
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || body.size() > kMaxServedBytes)
        why = QStringLiteral("reply larger than 512 KiB");
    else if (raw->error() != QNetworkReply::NoError && status == 0)
        why = raw->errorString();
    else if (status != 200)
        why = QStringLiteral("status %1").arg(status);
    const QString text = QString::fromUtf8(body);
    if (why.isEmpty() && text.trimmed().isEmpty())
        why = QStringLiteral("empty reply");
    if (why.isEmpty()) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
        if (err.error != QJsonParseError::NoError)
            why = err.errorString();
        else if (!doc.isObject())
            why = QStringLiteral("not a JSON object"); // would only replace a good copy with nothing
    }
    if (!why.isEmpty()) {
        qCDebug(lcVoiceAliases).noquote() << "[voice-aliases] refresh skipped:" << why;
        co_return;
    }
    if (QString failed; !WholeFileWriter::write(filePath(kServedFile), text.toUtf8(), &failed)) {
        qCDebug(lcVoiceAliases).noquote() << "[voice-aliases] refresh skipped:" << failed;
        co_return;
    }
    load();
}

QCoro::Task<void> VoiceAliases::uploadLearned() {
    if (m_learned.isEmpty())
        co_return;
    try {
        const qint64 last = prefs().getInt(PrefKeys::voiceAliasesLastUpload).value_or(0);
        if (last != 0 && m_nowMs() - last < kUploadEveryMs)
            co_return;
        if (!m_baseUrlSet) {
            m_api->setBaseUrl(BackendAddress::configured(prefs()));
            m_baseUrlSet = true;
        }
        const QStringList stored =
            prefs().getStringList(PrefKeys::voiceAliasesUploaded).value_or(QStringList());
        QSet<QString> sent(stored.begin(), stored.end());
        QStringList order = stored;
        const QString deviceId = m_deviceId ? m_deviceId() : QString();
        const auto learned = m_learned; // learn() may run while a post is pending
        for (auto it = learned.cbegin(); it != learned.cend(); ++it) {
            for (const QString &heard : it.value()) {
                const QString pair = it.key() + QLatin1Char('\t') + heard;
                if (sent.contains(pair))
                    continue;
                QJsonObject body;
                body.insert(QStringLiteral("device_id"), deviceId);
                body.insert(QStringLiteral("meant"), it.key());
                body.insert(QStringLiteral("heard"), heard);
                try {
                    co_await m_api->post(QStringLiteral("/api/voice/aliases/report"), body);
                    sent.insert(pair);
                    order.append(pair);
                } catch (const ApiException &e) {
                    qCDebug(lcVoiceAliases).noquote() << "[voice-aliases] report failed:" << e.message;
                }
            }
        }
        prefs().setStringList(PrefKeys::voiceAliasesUploaded, order);
        prefs().setInt(PrefKeys::voiceAliasesLastUpload, m_nowMs());
    } catch (const std::exception &e) {
        qCDebug(lcVoiceAliases).noquote() << "[voice-aliases] upload skipped:" << e.what();
    }
}
