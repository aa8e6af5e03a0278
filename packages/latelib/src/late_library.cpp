#include "late_library.h"

LateLibrary::LateLibrary(const char *name, int major) : m_name(QString::fromLatin1(name)), m_major(major) {}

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
            if (!m_loaded)
                m_error = versioned;
        }
    });
    return m_loaded;
}

QFunctionPointer LateLibrary::resolveRaw(const char *symbol) {
    if (!load())
        return nullptr;
    QFunctionPointer fn = m_library.resolve(symbol);
    if (!fn)
        m_error = m_library.errorString();
    return fn;
}
