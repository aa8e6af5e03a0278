#include "late_library.h"

#include <QPromise>
#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

LateLibrary::LateLibrary(const char *name, int major) : m_name(QString::fromLatin1(name)), m_major(major) {}

LateLibrary::~LateLibrary() {
    waitForBackgroundLoad();
}

QFuture<bool> LateLibrary::loadInBackground() {
    std::lock_guard lock(m_threadLock);
    if (!m_backgroundStarted) {
        m_backgroundStarted = true;
        auto promise = std::make_shared<QPromise<bool>>();
        m_background = promise->future();
        promise->start();
        m_thread = QThread::create([this, promise] {
            promise->addResult(load());
            promise->finish();
        });
        // Below the page drawing and the UI: nobody waits for it yet.
        m_thread->start(QThread::LowestPriority);
    }
    return m_background;
}

bool LateLibrary::isRequested() const {
    std::lock_guard lock(m_threadLock);
    return m_backgroundStarted || m_loaded;
}

void LateLibrary::waitForBackgroundLoad() {
    std::lock_guard lock(m_threadLock);
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool LateLibrary::load() {
    std::call_once(m_once, [this] {
        // The version the headers match first; an unversioned development
        // link only where that one is missing.
        m_library.setFileNameAndVersion(m_name, m_major);
        m_loaded = m_library.load();
        if (!m_loaded) {
            const QString versioned = m_library.errorString();
            m_library.setFileName(m_name);
            m_loaded = m_library.load();
            if (!m_loaded) {
                // Both answers: the second names the wrong file when one is there.
                const QString plain = m_library.errorString();
                m_error = plain == versioned ? versioned : versioned + QStringLiteral("; ") + plain;
            }
        }
    });
    return m_loaded;
}

QFunctionPointer LateLibrary::resolveRaw(const char *symbol) {
    if (!load())
        return nullptr;
    QFunctionPointer fn = m_library.resolve(symbol);
    if (!fn) {
        // Qt leaves its error text at "Unknown error" here: the loader's own
        // answer names the file and the missing function.
        QString loader;
#ifdef Q_OS_UNIX
        if (const char *why = dlerror())
            loader = QString::fromLocal8Bit(why);
#endif
        if (loader.isEmpty())
            loader = QStringLiteral("no such function");
        m_error = QStringLiteral("%1 is not the library this program was built for: %2 lacks %3 (%4)")
                      .arg(m_name, m_library.fileName(), QString::fromLatin1(symbol), loader);
    }
    return fn;
}
