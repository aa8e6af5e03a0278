#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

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
    static std::unique_ptr<App> app;
    if (!app)
        app = std::make_unique<App>(argc, argv);
}
