#pragma once

#include <QList>
#include <QString>

class PreferenceStore;
class QMessageBox;
class QWidget;

// Tells the user, once per run, about stores that cannot save changes
// (read-only, or a write failed on a full disk) or that were found damaged
// and moved aside. One non-blocking box for all of them; a store that turns
// read-only or fails a write later gets its own box then.
namespace StoreNotice {
// The notices the stores hold, as one text (empty when there are none);
// taking them means they are not told again.
QString takeText(const QList<PreferenceStore *> &stores);
// Shows the pending notices beside parent (nullptr when there are none).
QMessageBox *showPending(QWidget *parent, const QList<PreferenceStore *> &stores);
// showPending now, and again whenever one of the stores adds a notice.
void watch(QWidget *parent, const QList<PreferenceStore *> &stores);
} // namespace StoreNotice
