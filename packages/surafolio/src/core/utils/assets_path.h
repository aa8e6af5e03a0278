/*
 * Builds the paths of the packaged SVG icons from one shared folder and suffix, with a named
 * accessor for each icon so that callers need not spell out file names.
 */
#pragma once

#include <QString>

// Paths of the packaged SVG icons.
struct AssetsPath {
    // path("options") gives "packages/surafolio/assets/svg/options.svg". The name is inserted as
    // it stands, upper and lower case included, and nothing checks that the file exists.
    static QString path(const char *name) {
        return QStringLiteral("packages/surafolio/assets/svg/") + QLatin1String(name) +
               QStringLiteral(".svg");
    }
    static QString suraNum() { return path("suraNum"); }
    static QString ayahBookmarked() { return path("ayahBookmarked"); }
    static QString arrowDown() { return path("arrowDown"); }
    static QString exclamation() { return path("exclamation"); }
    static QString options() { return path("options"); }
    static QString surahsAudio() { return path("surahsAudio"); }
    static QString buttomSheet() { return path("buttomSheet"); }
    static QString backArrow() { return path("backArrow"); }
    static QString playArrow() { return path("playArrow"); }
    static QString pauseArrow() { return path("pauseArrow"); }
    static QString surahSvgBanner() { return path("surahSvgBanner"); }
    static QString surahSvgBannerDark() { return path("surahSvgBannerDark"); }
    static QString sajdaIcon() { return path("sajdaIcon"); }
};
