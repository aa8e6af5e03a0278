#pragma once

#include <QColor>
#include <QGradientStops>

// The splash's art: a night sky in violets with gold writing, the same in
// either theme. Read from the worker that draws the content as well.
struct SplashPalette {
    QColor shadow; // the dark glows under every text
    QColor mask;   // the coverage the text images are tinted through
    QColor name;   // the product's name
    QColor nameGlow;
    QGradientStops verse; // the verse's gold, top to bottom
    QColor tagline;
    QColor taglineGlow;
    QColor sign; // the ornament's sign, its glow and the lines beside it
    QColor signGlow;
    QColor ornamentLine;
    QColor discCore; // the emblem's disc, from the centre out
    QColor discMid;
    QColor discEdge;
    QColor iconGlowWide; // the book's two glows and the book itself
    QColor iconGlowNear;
    QColor icon;
    QColor ground; // the sky: a ground, a radial glow, vertical shading, a veil
    QGradientStops radial;
    QGradientStops shading;
    QColor veil;
    QColor particle; // the rising sparks
    QColor track;    // the loader's track and fill
    QColor loader;
};

const SplashPalette &splashPalette();
