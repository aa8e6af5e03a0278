#pragma once

#include <QStringList>

class QWidget;

// The catalogue's check that a window speaks one language: the interface
// texts it shows (labels, buttons, chips, badges, tabs, list rows in sight,
// hints, the title) in the other language are listed, content (the Quran,
// names, the backend's texts, data marked as written) aside.
namespace LanguageCheck {
// Each interface text of the window in the other language, with where it
// is: Arabic letters or digits in the English interface, Latin letters in
// the Arabic one, and in either a text mixing the two digit systems.
QStringList otherLanguageTexts(QWidget *window, bool english);
} // namespace LanguageCheck
