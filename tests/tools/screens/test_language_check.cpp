// The catalogue's one-language check: interface texts in the other language
// are found wherever they are shown (labels, buttons, chips, badges), in
// either interface; content and data shown as written are left alone.
#include "tools/screens/language_check.h"

#include "core/theme/app_theme.h"
#include "widgets/card.h"
#include "widgets/kit_fonts.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char *what;
    bool english; // the interface's language
    std::function<QWidget *(QWidget *)> make;
    bool found;
};

QLabel *label(const QString &text, QWidget *parent) {
    return new QLabel(text, parent);
}

} // namespace

TEST(LanguageCheck, FindsTheOtherLanguageInEveryKindOfInterfaceText) {
    // The application's faces: a text in another face is content.
    Kit::applyAppearance(AppTheme::light(), 1.0);
    const Case cases[] = {
        {"an Arabic label in English", true, [](QWidget *p) { return label(QStringLiteral("إعدادات"), p); },
         true},
        {"an English label in English", true, [](QWidget *p) { return label(QStringLiteral("Settings"), p); },
         false},
        {"a chip named like the old allow-list", true,
         [](QWidget *p) {
             auto *chip = new Chip(QStringLiteral("مربّع 1:1"), 0, p);
             chip->setObjectName(QStringLiteral("formatChip1"));
             return chip;
         },
         true},
        {"a badge", true,
         [](QWidget *p) {
             QLabel *badge = label(QStringLiteral("موقوف"), p);
             badge->setObjectName(QStringLiteral("blockedChip"));
             return badge;
         },
         true},
        {"a button in a content face", false,
         [](QWidget *p) {
             auto *b = new QPushButton(QStringLiteral("Read more ▼"), p);
             b->setFont(KitFonts::quran(16));
             return b;
         },
         true},
        {"the Quran in its face", true,
         [](QWidget *p) {
             QLabel *l = label(QStringLiteral("بِسۡمِ"), p);
             l->setFont(KitFonts::quran(16));
             return l;
         },
         false},
        {"data marked as written", false,
         [](QWidget *p) {
             QLabel *l = label(QStringLiteral("CC BY-ND 4.0"), p);
             Kit::markData(l);
             return l;
         },
         false},
        {"a Latin label in Arabic", false, [](QWidget *p) { return label(QStringLiteral("Read more"), p); },
         true},
        {"two digit systems in one text", false,
         [](QWidget *p) { return label(QStringLiteral("صفحة 3 من ٦"), p); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->addWidget(c.make(&window));
        window.show();
        EXPECT_EQ(!LanguageCheck::otherLanguageTexts(&window, c.english).isEmpty(), c.found)
            << LanguageCheck::otherLanguageTexts(&window, c.english).join(" | ").toStdString();
    }
}
