#pragma once

#include "quran/presentation/controllers/reading_prefs.h"

// Reading preferences a test sets and installs; uninstalled when it goes.
struct FakeReadingPrefs : ReadingPrefs {
    bool tajweed = false;
    qreal scale = 1.0;
    PageColors colors;
    QList<qreal> storedScales;

    ~FakeReadingPrefs() override {
        if (installed() == this)
            install(nullptr);
    }
    bool tajweedEnabled() const override { return tajweed; }
    qreal textScale() const override { return scale; }
    PageColors pageColors() const override { return colors; }
    void setTextScale(qreal s) override {
        storedScales << s;
        if (s != scale)
            setScale(s);
    }
    void setTajweed(bool on) {
        tajweed = on;
        emit tajweedChanged();
    }
    void setScale(qreal s) {
        scale = s;
        emit textScaleChanged();
    }
    void setColors(PageColors c) {
        colors = c;
        emit pageColorsChanged();
    }
};
