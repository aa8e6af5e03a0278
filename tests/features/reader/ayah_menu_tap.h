// Opens the ayah menu of a reader as a long press on the ayah does and taps one item.
#pragma once

#include "features/reader/mushaf_page.h"
#include "features/reader/quran_reader_screen.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"

#include <QTest>
#include <gtest/gtest.h>

inline void tapAyahMenuItem(QuranReaderScreen &reader, int surah, int ayah,
                            surafolio::AyahMenuDialog::Item item) {
    using namespace surafolio;
    auto *page = reader.findChild<MushafPage *>();
    ASSERT_TRUE(page && page->pageSource());
    const auto found = page->pageSource()->ayahBySurah(surah, ayah);
    ASSERT_TRUE(found);
    SurafolioScreen *screen = page->mushaf();
    // The page's own way to the menu, with the screen's session.
    screen->pageInputs().showAyahMenu(*found, screen->pageArea(), found->page - 1,
                                      screen->mapToGlobal(screen->rect().center()));
    auto *menu = reader.window()->findChild<AyahMenuDialog *>();
    ASSERT_TRUE(menu);
    for (const AyahMenuDialog::Slot &slot : menu->slots_())
        if (slot.item == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, slot.rect.center().toPoint());
            return;
        }
    FAIL() << "no such menu item";
}
