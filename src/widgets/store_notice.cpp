#include "widgets/store_notice.h"

#include "core/l10n/l10n.h"
#include "preference_store.h"

#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
// A path keeps its left-to-right order inside an Arabic sentence.
QString isolated(const QString &path) {
    return QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069);
}
} // namespace

namespace StoreNotice {

QString takeText(const QList<PreferenceStore *> &stores) {
    QStringList lines;
    for (PreferenceStore *store : stores) {
        if (!store)
            continue;
        const QString file = isolated(store->filePath());
        for (PreferenceStore::Notice n : store->takeNotices()) {
            if (n == PreferenceStore::Notice::ReadOnly) {
                lines << l10n::tr(QStringLiteral("لا يمكن حفظ التغييرات: الملف %1 للقراءة فقط. "
                                                 "تبقى إعداداتك الحالية كما هي، لكن ما تغيّره الآن لن يُحفظ.")
                                      .arg(file),
                                  QStringLiteral("Changes cannot be saved: %1 is read-only. Your current settings "
                                                 "stay as they are, but what you change now will not be kept.")
                                      .arg(file));
            } else if (n == PreferenceStore::Notice::WriteFailed) {
                lines << l10n::tr(
                    QStringLiteral("لا يمكن حفظ التغييرات الآن: تعذّرت الكتابة في الملف %1، وقد يكون "
                                   "القرص ممتلئًا. ما تغيّره الآن لن يُحفظ حتى تتوفّر مساحة.")
                        .arg(file),
                    QStringLiteral("Changes cannot be saved right now: %1 could not be written, the "
                                   "disk may be full. What you change now will not be kept until "
                                   "there is room again.")
                        .arg(file));
            } else if (n == PreferenceStore::Notice::Unrecognised) {
                // Column names are the file's own: kept in their left-to-right order.
                const QString columns = isolated(store->foreignColumns().join(QStringLiteral(", ")));
                lines << l10n::tr(
                    QStringLiteral(
                        "لا يمكن قراءة الإعدادات ولا حفظها: الملف %1 ليس ملف إعدادات يعرفه هذا "
                        "الإصدار، فجدوله فيه الأعمدة %2 بدل الأعمدة key وtype وvalue. تُرك الملف كما "
                        "هو، وما تغيّره الآن لن يُحفظ.")
                        .arg(file, columns),
                    QStringLiteral("Settings cannot be read or saved: %1 is not a settings file this version "
                                   "knows; its table has the columns %2 instead of key, type and value. The "
                                   "file was left as it is, and what you change now will not be kept.")
                        .arg(file, columns));
            } else {
                const QString copy = isolated(store->movedAsideTo());
                lines << l10n::tr(QStringLiteral("كان الملف %1 تالفًا، فنُقل إلى %2 وبدأ التطبيق بملف جديد.")
                                      .arg(file, copy),
                                  QStringLiteral("%1 was damaged. It was moved to %2 and a new one was started.")
                                      .arg(file, copy));
            }
        }
    }
    return lines.join(QStringLiteral("\n\n"));
}

QMessageBox *showPending(QWidget *parent, const QList<PreferenceStore *> &stores) {
    const QString text = takeText(stores);
    if (text.isEmpty())
        return nullptr;
    auto *box = new QMessageBox(QMessageBox::Warning, l10n::tr(QStringLiteral("الإعدادات"), QStringLiteral("Settings")),
                                text, QMessageBox::Ok, parent);
    box->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the window it is told over, so it never sits behind it.
    box->setWindowModality(Qt::WindowModal);
    // Told over the window: one found before the window is on screen would
    // open in a corner and end up behind it.
    QWidget *window = parent ? parent->window() : nullptr;
    if (!window || window->isVisible()) {
        box->show();
        return box;
    }
    struct ShowWithWindow : QObject {
        QPointer<QMessageBox> box;
        ShowWithWindow(QMessageBox *b, QObject *window) : QObject(window), box(b) {}
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Show) {
                if (box)
                    QTimer::singleShot(0, box, [b = box] { b->show(); });
                deleteLater();
            }
            return false;
        }
    };
    window->installEventFilter(new ShowWithWindow(box, window));
    return box;
}

void watch(QWidget *parent, const QList<PreferenceStore *> &stores) {
    showPending(parent, stores);
    QPointer<QWidget> guard(parent);
    for (PreferenceStore *store : stores) {
        if (!store)
            continue;
        QObject::connect(store, &PreferenceStore::noticeAdded, parent, [guard, store] {
            if (guard)
                showPending(guard, {store});
        });
    }
}

} // namespace StoreNotice
