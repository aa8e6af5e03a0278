#pragma once

#include <QString>

class QObject;
class QWidget;

// Texts that follow the interface language while their screen is open.
//
// Every visible text is an Arabic/English pair. A text set once with
// l10n::tr() keeps the language of the moment it was set; a text set
// through a binding here keeps its pair and is set again when the language
// changes. When the root view switches the language it:
//   1. sets the new locale (l10n) and the layout direction of the whole
//      application (every widget without a direction of its own follows),
//   2. calls Live::retranslateAll(): every binding re-applies its pair,
//   3. sends QEvent::LanguageChange to every window, which Qt hands down to
//      every widget's changeEvent().
//
// How a screen adopts it:
//  - Fixed texts: Live::setText(label, ar, en) (also buttons, check boxes,
//    group boxes), Live::setPlaceholder(edit, ...), Live::setToolTip(...),
//    Live::bind(object, "property", ar, en) for any other text property. The
//    kit's pieces take their texts as pairs and bind them themselves.
//  - Computed texts (counts, dates, a status that depends on state): keep
//    the state, write the texts in one method, and call it from
//    changeEvent(QEvent::LanguageChange) as well as where the state changes.
//    A screen whose whole body is built from data can rebuild it there.
//  - Never setLayoutDirection() on a screen for the language: the
//    application's direction already is the language's. Set one only where a
//    widget must keep a direction whatever the language (Arabic-only text).
namespace Live {

// Sets the property now and again on every language change.
void bind(QObject *object, const char *property, const QString &ar, const QString &en);
// Removes a binding (a text set later by hand stays).
void unbind(QObject *object, const char *property);
// Whether a pair is bound to the property.
bool isBound(const QObject *object, const char *property);

// The usual properties.
void setText(QObject *widget, const QString &ar, const QString &en);
void setPlaceholder(QObject *edit, const QString &ar, const QString &en);
void setToolTip(QObject *widget, const QString &ar, const QString &en);
void setTitle(QWidget *window, const QString &ar, const QString &en);
void setAccessibleName(QWidget *widget, const QString &ar, const QString &en);

// Re-applies every binding in the application, then sends
// QEvent::LanguageChange to every window. The root view calls it after a
// language change.
void retranslateAll();

} // namespace Live
