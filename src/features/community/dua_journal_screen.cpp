/*
 * Keeps a private list of du'as that can be added, marked answered, deleted and brought back.
 * m_journal holds the entries, m_model tells the view how many there are, and the view calls
 * card() to build a row from the journal. A change therefore goes to the journal first and to the
 * model second, and showState() follows when the number of entries may have changed. Adding waits
 * until the first load has run.
 */
#include "features/community/dua_journal_screen.h"

#include "widgets/kit_helpers.h"
#include "widgets/list_models.h"
#include "widgets/list_screen.h"
#include "widgets/row_view.h"

#include "core/app/startup_runner.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/app_scope.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

DuaJournalScreen::DuaJournalScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("duaJournal"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_stack = new QStackedLayout(this);
    m_hint = new QWidget(this);
    {
        auto *v = new QVBoxLayout(m_hint);
        v->setContentsMargins(40, 0, 40, 0);
        auto *t = Kit::textLabel(
            l10n::tr(QStringLiteral("اكتب أدعيتك الخاصة هنا، وعلِّمها مُستجابة حين يُيسّرها الله."),
                     QStringLiteral(
                         "Write your private duas here, and mark them answered when Allah grants them.")),
            Kit::TextStyle::Subtitle, Kit::Role::Muted, m_hint);
        t->setObjectName(QStringLiteral("journalHint"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
    }
    // The model is given a way to ask for the size, not a copy of the entries, so it must be told
    // after each journal change.
    m_model = new PlaceListModel([this] { return m_journal.size(); }, this);
    m_view = new RowView(this);
    m_view->setObjectName(QStringLiteral("journalList"));
    // The bottom margin of 96 is larger than the add button's minimum height of 52, since that
    // button floats over the list.
    m_view->setColumnMargins(QMargins(16, 12, 16, 96));
    m_view->setSpacing(8);
    m_view->setMaxColumnWidth(760);
    m_view->setMaker([this](int index) { return card(index); });
    m_view->setModel(m_model);
    m_stack->addWidget(m_hint);
    m_stack->addWidget(m_view);
    m_fab = Kit::button(this, l10n::tr(QStringLiteral("دعاء"), QStringLiteral("Add")));
    m_fab->setObjectName(QStringLiteral("addDua"));
    m_fab->setIcon(Fa::icon(Fa::Plus, Kit::theme(this).scheme.onPrimary, 16));
    m_fab->setMinimumHeight(52);
    m_fab->setEnabled(false);
    Kit::keepAtEnd(this, m_fab);
    connect(m_fab, &QPushButton::clicked, this, [this] { StartupRunner::detach(_add()); });
    showState();
    // Read once the screen exists; the button waits for it.
    QTimer::singleShot(0, this, [this] {
        m_journal.load();
        m_fab->setEnabled(true);
        m_model->allChanged();
        showState();
    });
    // Another account signing in here sees its own journal, not the one shown.
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::sessionChanged, this, [this] {
            // Before the first read there is nothing to replace, and the timer above will still do
            // that read.
            if (!m_journal.loaded())
                return;
            m_journal.load();
            m_model->allChanged();
            showState();
        });
}

void DuaJournalScreen::showState() {
    m_stack->setCurrentWidget(m_journal.size() == 0 ? m_hint : static_cast<QWidget *>(m_view));
    m_fab->raise(); // the stack raises its current page
}

// The answered state is read once, while the card is built. A later change shows only when the
// model reports the row and the card is made again.
QWidget *DuaJournalScreen::card(int i) {
    const bool answered = m_journal.answered(i);
    auto *card = Kit::card(nullptr, QStringLiteral("journalCard"));
    card->setProperty("answered", answered);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(8, 8, 8, 8);
    auto *toggle = new IconButton(answered ? Fa::CheckCircle : Fa::CircleOutline,
                                  answered ? Kit::Role::Success : Kit::Role::Outline, card, 22);
    toggle->setObjectName(QStringLiteral("toggleAnswered"));
    // The entry's place when pressed: entries above it may have come or gone.
    connect(toggle, &QPushButton::clicked, this, [this, card] { _toggle(m_view->rowOf(card)); });
    row->addWidget(toggle, 0, Qt::AlignTop);
    auto *mid = new QVBoxLayout;
    auto *text = new ElidedLabel(QString(), card);
    Kit::styleLabel(text, Kit::TextStyle::Subtitle, answered ? Kit::Role::Muted : Kit::Role::OnSurface);
    text->setMaxLines(6);
    text->setFullText(m_journal.text(i));
    text->setObjectName(QStringLiteral("journalText"));
    // Starts from the label's font after styling, so the strike-out is added to that style and
    // does not replace it.
    QFont struck = text->font();
    struck.setStrikeOut(answered);
    text->setFont(struck);
    mid->addWidget(text);
    if (answered) {
        auto *sub = Kit::textLabel(
            l10n::tr(QStringLiteral("الحمد لله — استُجيب"), QStringLiteral("Alhamdulillah — answered")),
            Kit::TextStyle::BodyStrong, Kit::Role::Success, card);
        sub->setObjectName(QStringLiteral("answeredText"));
        mid->addWidget(sub);
    }
    row->addLayout(mid, 1);
    auto *del = new IconButton(Fa::TrashOutline, Kit::Role::Error, card);
    del->setObjectName(QStringLiteral("deleteEntry"));
    // The row is looked up at the click, as for the toggle. An index outside the journal is turned
    // away in _delete().
    connect(del, &QPushButton::clicked, this, [this, card] { _delete(m_view->rowOf(card)); });
    row->addWidget(del, 0, Qt::AlignTop);
    return card;
}

// Gives the text only when Save was pressed; cancelling or closing in another way gives no value.
// Saving an empty field still gives a value, an empty string, so callers must tell the two apart.
QCoro::Task<std::optional<QString>> DuaJournalScreen::askText(QWidget *context) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("journalAddDialog"));
    const ColorScheme &c = Kit::theme(context).scheme;
    auto *lay = overlay->cardLayout();
    overlay->card()->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    lay->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("دعاء"), QStringLiteral("Dua")),
                                  Kit::TextStyle::Title, Kit::Role::OnSurface, overlay->card()));
    auto *edit = new QPlainTextEdit(overlay->card());
    edit->setObjectName(QStringLiteral("journalField"));
    edit->setPlaceholderText(l10n::tr(QStringLiteral("اكتب دعاءك…"), QStringLiteral("Write your dua…")));
    // Room for four lines plus 20 pixels: a line spacing of 18 gives 4 * 18 + 20 = 92.
    edit->setFixedHeight(QFontMetrics(scaledFont(context, 15)).lineSpacing() * 4 + 20);
    Kit::setTextStyle(edit, Kit::TextStyle::Subtitle);
    lay->addWidget(edit);
    auto *count =
        Kit::textLabel(QStringLiteral("0/2000"), Kit::TextStyle::Caption, Kit::Role::Muted, overlay->card());
    count->setAlignment(Qt::AlignTrailing);
    lay->addWidget(count);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, count] {
        QString text = edit->toPlainText();
        // The limit counts UTF-16 units, not visible characters, so an emoji outside the basic
        // plane uses two of the 2000.
        if (text.size() > 2000) {
            text.truncate(2000);
            // The cut can fall inside a surrogate pair. If unit 2000 is the first half of one, it
            // is dropped too, which leaves 1999 units and no broken character.
            if (text.back().isHighSurrogate())
                text.chop(1);
            // Without the blocker, setPlainText() would emit textChanged and enter this handler
            // again.
            const QSignalBlocker block(edit);
            edit->setPlainText(text);
            // setPlainText() puts the cursor at the start, where further typing would land before
            // the text.
            edit->moveCursor(QTextCursor::End);
        }
        // Read from the field again, because the text may just have been shortened.
        count->setText(l10n::digits(QStringLiteral("%1/2000").arg(edit->toPlainText().size())));
    });
    auto *row = new QHBoxLayout;
    auto *cancel =
        Kit::button(overlay->card(), l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")), false);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *save = Kit::button(overlay->card(), l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")));
    save->setObjectName(QStringLiteral("saveButton"));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(save);
    lay->addLayout(row);
    // Shared between this coroutine and the Save handler, so the value lives as long as either
    // needs it. It stays without a value unless Save fills it.
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(false); });
    // The text is stored before close(), because closing ends the wait below, after which the
    // result is read.
    QObject::connect(save, &QPushButton::clicked, overlay, [overlay, edit, result] {
        *result = edit->toPlainText();
        overlay->close(true);
    });
    // Focus waits for the next turn of the event loop, and is skipped if the field is gone by
    // then.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    auto closed = overlay->exec();
    co_await std::move(closed);
    co_return *result;
}

QCoro::Task<> DuaJournalScreen::_add() {
    QPointer<DuaJournalScreen> self(this);
    auto ask = askText(this);
    const std::optional<QString> text = co_await std::move(ask);
    // The screen may have been destroyed while the dialog was open, so self is tested before
    // addEntry() is called.
    if (!self || !text)
        co_return;
    addEntry(*text);
}

// Returns false when the journal does not take the text; the model is then not told, since no row
// was added.
bool DuaJournalScreen::addEntry(const QString &text) {
    if (!m_journal.add(text))
        return false;
    m_model->rowsAdded(0); // the newest stands first
    showState();
    return true;
}

// The number of entries stays the same, so one changed row is reported and showState() is not
// needed.
void DuaJournalScreen::_toggle(int index) {
    if (index < 0 || index >= m_journal.size())
        return;
    m_journal.toggle(index);
    m_model->rowChanged(index);
}

// Removes at once without asking, and offers an undo instead. Deleting the only entry brings the
// hint back through showState().
void DuaJournalScreen::_delete(int index) {
    if (index < 0 || index >= m_journal.size())
        return;
    m_journal.remove(index);
    m_model->rowsGone(index);
    showState();
    QPointer<DuaJournalScreen> self(this);
    // The action can be pressed after the screen is gone, so it holds a QPointer and not a bare
    // this.
    SnackBar::showWithAction(this, l10n::tr(QStringLiteral("حُذف الدعاء."), QStringLiteral("Dua deleted.")),
                             l10n::tr(QStringLiteral("تراجع"), QStringLiteral("Undo")), [self] {
                                 if (!self)
                                     return;
                                 self->m_journal.undo();
                                 // Back at its old place, or at the end.
                                 self->m_model->allChanged();
                                 // Undoing the deletion of the only entry has to switch from the
                                 // hint back to the list.
                                 self->showState();
                             });
}
