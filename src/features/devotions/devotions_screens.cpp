#include "features/devotions/devotions_screens.h"

#include "features/devotions/adhkar_screen.h"
#include "features/devotions/hadith_screen.h"
#include "features/devotions/ibadah_journal_screen.h"
#include "features/devotions/knowledge_screen.h"
#include "features/devotions/library_screen.h"
#include "features/devotions/tasbeeh_screen.h"
#include "widgets/feature_screens.h"

namespace {
// Pushed pages carry their title bar; the shell shows its own.
QWidget *framed(const QString &key, QWidget *content) {
    return new PageFrame(FeatureScreens::title(key), content);
}
} // namespace

namespace DevotionsScreens {

void install() {
    FeatureScreens::setBuilder(QStringLiteral("adhkar"),
                               [](bool) -> QWidget * { return framed(QStringLiteral("adhkar"), new AdhkarScreen); });
    FeatureScreens::setBuilder(QStringLiteral("tasbeeh"),
                               [](bool) -> QWidget * { return framed(QStringLiteral("tasbeeh"), new TasbeehScreen); });
    FeatureScreens::setBuilder(QStringLiteral("ibadah_journal"), [](bool) -> QWidget * {
        return framed(QStringLiteral("ibadah_journal"), new IbadahJournalScreen);
    });
    FeatureScreens::setBuilder(QStringLiteral("hadith"),
                               [](bool) -> QWidget * { return framed(QStringLiteral("hadith"), new HadithScreen); });
    FeatureScreens::setBuilder(QStringLiteral("knowledge"),
                               [](bool) -> QWidget * { return framed(QStringLiteral("knowledge"), new KnowledgeScreen); });
    FeatureScreens::setBuilder(QStringLiteral("library"),
                               [](bool) -> QWidget * { return framed(QStringLiteral("library"), new LibraryScreen); });
}

} // namespace DevotionsScreens
