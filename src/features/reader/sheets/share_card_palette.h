#pragma once

#include <QColor>
#include <QList>
#include <QPair>

// The share card's own colours: the card is a picture that looks the same
// in either theme, so none of them is a role.
namespace ShareCard {
// The backgrounds (the diagonal's two ends), text colours and accents the
// user picks from.
const QList<QPair<QColor, QColor>> &gradients();
const QList<QColor> &textColors();
const QList<QColor> &accentColors();
// The badge's text on a light accent and on a dark one.
QColor darkInk();
QColor lightInk();
// The veil over a picked picture (its opacity is the user's).
QColor veil(bool dark);
// The text's soft shadow over a picture.
QColor textShadow();
} // namespace ShareCard
