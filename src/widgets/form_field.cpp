#include "widgets/form_field.h"

#include "core/l10n/l10n.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

FormField::FormField(const QString &name, const QString &labelAr, const QString &labelEn, char16_t glyph,
                     bool password, QWidget *parent)
    : QWidget(parent), m_glyph(glyph) {
    setObjectName(name + QStringLiteral("_field"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_caption = new QLabel(this);
    m_caption->setObjectName(name + QStringLiteral("_label"));
    Live::setText(m_caption, labelAr, labelEn);
    Kit::styleLabel(m_caption, Kit::TextStyle::Small, Kit::Role::Muted);
    Kit::setTextStyle(m_caption, Kit::TextStyle::BodyStrong);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(name);
    Live::setAccessibleName(m_edit, labelAr, labelEn);
    m_edit->setMinimumHeight(46);
    if (password) {
        m_edit->setEchoMode(QLineEdit::Password);
        m_eye = new QAction(m_edit);
        m_eye->setObjectName(name + QStringLiteral("_eye"));
        Live::setToolTip(m_eye, QStringLiteral("إظهار"), QStringLiteral("Show"));
        m_edit->addAction(m_eye, QLineEdit::TrailingPosition);
        connect(m_eye, &QAction::triggered, this, [this] {
            m_edit->setEchoMode(m_edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                          : QLineEdit::Password);
            refresh();
        });
    }
    if (glyph) {
        auto *lead = new QAction(m_edit);
        lead->setObjectName(name + QStringLiteral("_icon"));
        m_edit->addAction(lead, QLineEdit::LeadingPosition);
    }
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText); // may be the server's check of the field
    m_message->setObjectName(name + QStringLiteral("_message"));
    Kit::styleLabel(m_message, Kit::TextStyle::Caption, Kit::Role::Muted);
    col->addWidget(m_caption);
    col->addWidget(m_edit);
    col->addWidget(m_message);
    refresh();
}

QString FormField::text() const {
    return m_edit->text();
}

void FormField::setHelper(const QString &ar, const QString &en) {
    m_helperAr = ar;
    m_helperEn = en;
    refresh();
}

void FormField::setError(const QString &error) {
    m_error = error;
    refresh();
}

void FormField::refresh() {
    const bool isError = !m_error.isEmpty();
    m_message->setText(isError ? m_error : l10n::tr(m_helperAr, m_helperEn));
    m_message->setProperty("isError", isError);
    Kit::setTone(m_message, isError ? Kit::Role::Error : Kit::Role::Muted);
    m_message->setVisible(!m_message->text().isEmpty());
    // The icons take the muted colour of the theme of the moment.
    const QColor muted = Kit::color(Kit::Role::Muted, this);
    const auto actions = m_edit->actions();
    for (QAction *a : actions) {
        if (a == m_eye)
            a->setIcon(GlyphIcons::icon(m_edit->echoMode() == QLineEdit::Password ? Fa::Eye : Fa::EyeSlash,
                                        muted, 16));
        else
            a->setIcon(GlyphIcons::icon(m_glyph, muted, 16));
    }
}

void FormField::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LanguageChange)
        refresh();
}
