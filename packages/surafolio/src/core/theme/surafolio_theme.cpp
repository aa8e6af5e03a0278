/*
 * Fills the holder with a full set of style records and keeps its direct child widgets at its own
 * size.
 */
#include "core/theme/surafolio_theme.h"

#include <QResizeEvent>

namespace surafolio {

SurafolioTheme::SurafolioTheme(QWidget *parent) : QWidget(parent) {}

// Each default is a new object, so every call replaces those records and signals the change even
// when the values are equal. A menu passed in is stored as the same object, so passing it again
// stays silent.
void SurafolioTheme::setDefaults(const StyleContext &ctx, bool isDark, std::shared_ptr<const AyahMenuStyle> menu) {
    set(std::make_shared<const SnackBarStyle>(SnackBarStyle::defaults(ctx, isDark)));
    set(menu ? menu : std::make_shared<const AyahMenuStyle>(AyahMenuStyle::defaults(ctx, isDark)));
    set(std::make_shared<const IndexTabStyle>());
    set(std::make_shared<const QuranTopBarStyle>(QuranTopBarStyle::defaults(ctx, isDark)));
    set(std::make_shared<const TajweedMenuStyle>());
    set(std::make_shared<const SearchTabStyle>());
    set(std::make_shared<const SurahInfoStyle>(SurahInfoStyle::defaults(ctx, isDark)));
    set(std::make_shared<const TopBottomQuranStyle>());
    set(std::make_shared<const DisplayModeBarStyle>(DisplayModeBarStyle::defaults(ctx, isDark)));
    set(std::make_shared<const WordInfoBottomSheetStyle>(WordInfoBottomSheetStyle::defaults(ctx, isDark)));
    set(std::make_shared<const AutoScrollStyle>(AutoScrollStyle::defaults(ctx, isDark)));
}

// Only direct children are resized; deeper widgets are left to their own parents. No layout is
// involved, so a child added later gets its geometry at the next resize.
void SurafolioTheme::resizeEvent(QResizeEvent *e) {
    // The theme is a plain container: its single child fills it.
    for (auto *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(QRect(QPoint(0, 0), e->size()));
}

} // namespace surafolio
