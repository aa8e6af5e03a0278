#include "widgets/kit_fonts.h"

#include "widgets/kit_style.h"

namespace KitFonts {

QStringList uiFamilies() {
    return {kLatinUi, kArabicUi, QStringLiteral("DejaVu Sans"), kEmoji};
}

QFont quran(double px, int weight, const QWidget *widget) {
    QFont f(kQuran);
    f.setFamilies({kQuran, kArabicUi, kEmoji});
    f.setPixelSize(std::max(1, qRound(px * Kit::textScale(widget))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

} // namespace KitFonts
