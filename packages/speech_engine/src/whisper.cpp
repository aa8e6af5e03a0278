#include "speech_engine/whisper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcWhisper, "nuravo.speech.engine")

using ojson = nlohmann::ordered_json;

namespace {
using RequestFn = char *(*)(char *);
using FreeResultFn = void (*)(char *);

struct Engine {
    RequestFn request = nullptr;
    FreeResultFn freeResult = nullptr;
};

std::mutex &nameLock() {
    static std::mutex m;
    return m;
}
std::optional<QString> &nameOverride() {
    static std::optional<QString> name;
    return name;
}

// Two callers must never be inside the engine at once; only the cancel
// request passes beside a running transcription.
std::mutex &engineLock() {
    static std::mutex m;
    return m;
}

// Opens the first candidate that has both entry points; throws the last
// opening or lookup failure.
Engine openLib() {
    QString lastError;
    std::optional<QString> lookupError;
    for (const QString &candidate : Whisper::libraryCandidates()) {
        if (QDir::isAbsolutePath(candidate) && !QFileInfo::exists(candidate))
            continue;
        QLibrary lib(candidate);
        if (!lib.load()) {
            lastError = lib.errorString();
            continue;
        }
        Engine e;
        e.request = reinterpret_cast<RequestFn>(lib.resolve("request"));
        e.freeResult = reinterpret_cast<FreeResultFn>(lib.resolve("freeResult"));
        if (e.request && e.freeResult)
            return e; // stays loaded: QLibrary never unloads on destruction
        // Another library of that name (the system's own whisper, say): the
        // next candidate may be ours.
        lookupError = QStringLiteral("Failed to lookup symbol in '%1': %2").arg(candidate, lib.errorString());
    }
    if (lookupError)
        throw WhisperException(*lookupError);
    throw WhisperException(
        QStringLiteral("Failed to load dynamic library '%1': %2").arg(Whisper::libraryFileName(), lastError));
}

// One native round trip with every buffer freed on every path.
QByteArray nativeRequest(const Engine &engine, const QByteArray &json) {
    char *text = static_cast<char *>(std::malloc(size_t(json.size()) + 1));
    if (!text)
        throw WhisperException(QStringLiteral("whisper native request failed (out of memory?)"));
    std::memcpy(text, json.constData(), size_t(json.size()));
    text[json.size()] = '\0';
    char *reply = engine.request(text);
    std::free(text);
    if (!reply)
        throw WhisperException(QStringLiteral("whisper native request failed (out of memory?)"));
    const QByteArray out(reply);
    engine.freeResult(reply);
    return out;
}

ojson decodeObject(const QByteArray &reply) {
    ojson o = ojson::parse(reply.constData(), reply.constData() + reply.size(), nullptr, false);
    if (o.is_discarded())
        throw WhisperException(QStringLiteral("FormatException: reply is not JSON"));
    if (!o.is_object())
        throw WhisperException(QStringLiteral("TypeError: reply is not a JSON object"));
    return o;
}

ojson requestObject(const QByteArray &json, bool serialised) {
    const Engine engine = openLib();
    QByteArray reply;
    if (serialised) {
        std::lock_guard lock(engineLock());
        reply = nativeRequest(engine, json);
    } else {
        reply = nativeRequest(engine, json);
    }
    return decodeObject(reply);
}

const QByteArray kFreeModel = R"({"@type":"freeModel"})";
const QByteArray kCancel = R"({"@type":"cancelTranscribe"})";
} // namespace

QByteArray Whisper::withAudioCtx(const QByteArray &requestText, int audioCtx) {
    if (audioCtx < 1)
        return requestText;
    ojson o = ojson::parse(requestText.constData(), requestText.constData() + requestText.size());
    o.erase("audio_ctx");
    o["audio_ctx"] = audioCtx;
    return QByteArray::fromStdString(o.dump());
}

QByteArray Whisper::requestRaw(const QByteArray &json) {
    return QByteArray::fromStdString(requestObject(json, true).dump());
}

QFuture<WhisperTranscribeResponse> Whisper::transcribe(const QString &modelPath,
                                                       const TranscribeRequest &request, int audioCtx) {
    const QString audio = WhisperAudioConvert(request.audio).convert().value_or(request.audio);
    const TranscribeRequestDto dto =
        TranscribeRequestDto::fromTranscribeRequest(request.copyWith(audio), modelPath);
    const QByteArray text = withAudioCtx(dto.toRequestString(), audioCtx);
    return QtConcurrent::run([text]() -> WhisperTranscribeResponse {
        try {
            const ojson reply = requestObject(text, true);
            const auto t = reply.find("text");
            if (t == reply.end() || t->is_null()) {
                const auto m = reply.find("message");
                QString message;
                if (m != reply.end())
                    message = m->is_string() ? QString::fromStdString(m->get<std::string>())
                                             : QString::fromStdString(m->dump());
                throw WhisperException(message);
            }
            return WhisperTranscribeResponse::fromJsonText(QByteArray::fromStdString(reply.dump()));
        } catch (const WhisperException &e) {
            qCDebug(lcWhisper).noquote() << e.toString();
            throw;
        } catch (const std::exception &e) {
            const WhisperException wrapped(QString::fromUtf8(e.what()));
            qCDebug(lcWhisper).noquote() << wrapped.toString();
            throw wrapped;
        }
    });
}

QFuture<void> Whisper::freeModel() {
    return QtConcurrent::run([] {
        try {
            requestObject(kFreeModel, true);
        } catch (const WhisperException &e) {
            qCDebug(lcWhisper).noquote() << "freeModel:" << e.toString();
        } catch (const std::exception &e) {
            qCDebug(lcWhisper).noquote() << "freeModel:" << e.what();
        }
    });
}

void Whisper::cancelTranscribe() {
    try {
        requestObject(kCancel, false);
    } catch (const WhisperException &e) {
        qCDebug(lcWhisper).noquote() << "cancelTranscribe:" << e.toString();
    } catch (const std::exception &e) {
        qCDebug(lcWhisper).noquote() << "cancelTranscribe:" << e.what();
    }
}

QString Whisper::libraryFileName() {
    std::lock_guard lock(nameLock());
    if (nameOverride())
        return *nameOverride();
#ifdef Q_OS_WIN
    return QStringLiteral("whisper.dll");
#else
    return QStringLiteral("libwhisper.so");
#endif
}

QString Whisper::librarySoname() {
    {
        std::lock_guard lock(nameLock());
        if (nameOverride())
            return {};
    }
#ifdef Q_OS_WIN
    return {};
#else
    return QStringLiteral("libwhisper.so.%1").arg(kEngineAbiVersion);
#endif
}

QStringList Whisper::libraryCandidates() {
    const QString name = libraryFileName();
    const QString soname = librarySoname();
    // The versioned name first: the bare one is, on Debian, a development
    // package's link to a library of any version.
    QStringList names;
    if (!soname.isEmpty())
        names << soname;
    names << name;
    QStringList out;
    if (QCoreApplication::instance()) {
        const QDir appDir(QCoreApplication::applicationDirPath());
        for (const QString &n : std::as_const(names))
            out << QDir::cleanPath(appDir.filePath(QStringLiteral("../lib/nuravo/") + n));
        for (const QString &n : std::as_const(names))
            out << appDir.filePath(n);
    }
    out << names; // the system's own search
    return out;
}

namespace {
std::mutex &probeLock() {
    static std::mutex m;
    return m;
}
std::optional<bool> &probed() {
    static std::optional<bool> v;
    return v;
}
} // namespace

bool Whisper::isEngineAvailable() {
    std::lock_guard lock(probeLock());
    if (!probed()) {
        try {
            openLib();
            probed() = true;
            qCInfo(lcWhisper).noquote() << "speech engine found:" << libraryFileName();
        } catch (const WhisperException &e) {
            probed() = false;
            qCInfo(lcWhisper).noquote() << "speech engine unavailable:" << e.message();
        }
    }
    return *probed();
}

void Whisper::setLibraryFileNameForTesting(std::optional<QString> name) {
    std::lock_guard lock(nameLock());
    nameOverride() = std::move(name);
}

void Whisper::resetProbeForTesting() {
    std::lock_guard lock(probeLock());
    probed().reset();
}
