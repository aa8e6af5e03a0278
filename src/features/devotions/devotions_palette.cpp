#include "features/devotions/devotions_palette.h"

#include "widgets/glyph_icons.h"

#include <iterator>

namespace DevotionsPalette {

namespace {
// The categories' icons in table order: the mosque is the university glyph,
// the alarm clock a bell, the plaster the medkit, the giving hand a heart.
const Look kLooks[] = {{Fa::Sun, 0xFFE8A317},        {Fa::Moon, 0xFF3A7BD5},  {Fa::Bed, 0xFF5B2E9D},
                       {Fa::University, 0xFF2E8B57}, {Fa::Bell, 0xFFE8A317},  {Fa::Home, 0xFF6C5CE7},
                       {Fa::Cutlery, 0xFF2E8B57},    {Fa::Plane, 0xFF3A7BD5}, {Fa::Medkit, 0xFFB8860B},
                       {Fa::Heart, 0xFF4A4A6A}};
} // namespace

Look lookOf(int category) {
    if (category >= 0 && category < int(std::size(kLooks)))
        return kLooks[category];
    return {Fa::Leaf, kGreen}; // leaf in place of a lotus
}

} // namespace DevotionsPalette
