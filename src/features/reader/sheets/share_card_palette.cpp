#include "features/reader/sheets/share_card_palette.h"

namespace ShareCard {

const QList<QPair<QColor, QColor>> &gradients() {
    static const QList<QPair<QColor, QColor>> list{
        {QColor(0xFF3C1E66), QColor(0xFF5B2E9D)}, {QColor(0xFF0E0A1F), QColor(0xFF241043)},
        {QColor(0xFFF4ECD8), QColor(0xFFE8D9B5)}, {QColor(0xFF0F5A43), QColor(0xFF093528)},
        {QColor(0xFF0D3B66), QColor(0xFF071E36)}, {QColor(0xFF7B1E3B), QColor(0xFF3A0E1C)},
        {QColor(0xFF2B2B2B), QColor(0xFF000000)}, {QColor(0xFFFFFFFF), QColor(0xFFE9E9E9)},
    };
    return list;
}

const QList<QColor> &textColors() {
    static const QList<QColor> list{QColor(0xFFFFFFFF), QColor(0xFFF4ECD8), QColor(0xFFCDAD80),
                                    QColor(0xFF1A1A1A), QColor(0xFF3D2B12), QColor(0xFF241043)};
    return list;
}

const QList<QColor> &accentColors() {
    static const QList<QColor> list{QColor(0xFFCDAD80), QColor(0xFF5B2E9D), QColor(0xFFFFFFFF),
                                    QColor(0xFF1B6B52), QColor(0xFFE0A93B)};
    return list;
}

QColor darkInk() {
    return QColor(0xFF1A1A1A);
}

QColor lightInk() {
    return QColor(Qt::white);
}

QColor veil(bool dark) {
    return dark ? QColor(Qt::black) : QColor(Qt::white);
}

QColor textShadow() {
    return QColor(0, 0, 0, 128);
}

} // namespace ShareCard
