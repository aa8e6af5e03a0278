#pragma once

// The UI kit every feature builds its screens from. One include for all of
// it; each header documents its piece.
//
// Look (kit_style.h, kit_fonts.h)
//   Kit::Role, Kit::color(role, widget)   colour roles of the current theme (AppTheme)
//   Kit::styleLabel / setTextStyle / setTone   size, weight and colour of a label by name
//   Kit::font(style, widget)              a UI font for painting, at the text scale
//   KitFonts::kQuran / quran(px)          the Quran face outside the mushaf
//   Kit::setThemeOverride(widget, dark)   a subtree in the other brightness
// Texts (live_text.h)
//   Live::setText(widget, ar, en) ...     texts that follow the interface language
// Pieces
//   Sheet (sheet.h)                        bottom sheet or centred dialog, exec() -> bool
//   ModalOverlay, makeAlert (modal_overlay.h)  the centred dialog form, a two-action alert
//   TitledDialog (titled_dialog.h)         a centred dialog with a title, run() -> its text result
//   ActionButton (action_button.h)         icon and label together, filled/tonal/outlined/text, busy
//   Kit::actionButton, rowButton, iconButton, fillWithColumn (kit_controls.h)
//                                          a shrinking button, a picker row, a named icon button,
//                                          a screen's column whose rows wrap when narrow
//   BusyIndicator (busy_indicator.h)       the turning ring; BusyIndicator::centred for lists
//   FormField (form_field.h)               label, edit, error/helper line
//   Card, Chip (card.h)                    rounded cards (tappable), chips
//   SegmentedRow (segmented_row.h)         one choice of a few segments; Tab lands on the chosen one
//   Swatch (swatch.h)                      a round choice of a data colour or gradient
//   SectionHeader (section_header.h)       a section's title and end action
//   StateView (state_view.h)               empty, error, offline and loading states
//   SnackBar (snack_bar.h)                 the message at the bottom, with an action
//   ScrollColumn (scroll_column.h)         a screen's centred scrolling column over the art
//   ElidedLabel (elided_label.h)           one line cut with an ellipsis
//   ReadingText (reading_text.h)           a long selectable text in a column, laid out once per width
//   FocusRing (focus_ring.h)               the ring around a control reached by the keyboard
//   KeyPress (key_press.h)                 Return presses the focused button; a tappable card or row
//   FilterKeys (filter_keys.h)             the arrows, Return and typing of a field over the list it filters
//   OfflineView, FlowingArt (shared_views.h)
//   GlyphIcons, Fa (glyph_icons.h)         interface icons from the icon font; Fa names every glyph
//   LayoutUtil::clear (layout_clear.h)     empties a layout rebuilt from data (a few fixed rows)
//   RowView (row_view.h)                   a list that grows with the user's data: cards made only
//                                          for the rows in sight, over a model
//   ItemListModel, FilterProxy, PlaceListModel (list_models.h)
//                                          a list's items told to the views by the rows that
//                                          changed; a filter and an order; a store read by place
//   ListLoad, ListBody (list_screen.h)     a list loaded from the backend, over a RowView
//   DisplayFence (display_fence.h)         whether the display server has taken the last frame
//
// Rules for feature code: no colour literal that is style (data colours are
// fine), no setStyleSheet with literals, no setLayoutDirection for the
// language, every text a pair given to Live:: or to a kit piece (or set
// again in changeEvent(QEvent::LanguageChange) when computed).

#include "widgets/action_button.h"
#include "widgets/busy_indicator.h"
#include "widgets/card.h"
#include "widgets/display_fence.h"
#include "widgets/elided_label.h"
#include "widgets/filter_keys.h"
#include "widgets/form_field.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_fonts.h"
#include "widgets/kit_style.h"
#include "widgets/layout_clear.h"
#include "widgets/list_models.h"
#include "widgets/live_text.h"
#include "widgets/modal_overlay.h"
#include "widgets/reading_text.h"
#include "widgets/row_view.h"
#include "widgets/scroll_column.h"
#include "widgets/section_header.h"
#include "widgets/segmented_row.h"
#include "widgets/sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/state_view.h"
#include "widgets/swatch.h"
#include "widgets/titled_dialog.h"
