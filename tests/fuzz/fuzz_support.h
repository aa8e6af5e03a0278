#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

// The input as bytes (no copy).
inline QByteArray fuzzBytes(const uint8_t *data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// One application object for the whole run; fonts and painting need a GUI one.
template <typename App> void fuzzApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*=false");
    // Never destroyed: at exit Qt's own statics may already be gone.
    static App *app = new App(argc, argv);
    (void)app;
}
