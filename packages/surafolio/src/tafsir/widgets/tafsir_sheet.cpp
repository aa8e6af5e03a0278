#include "tafsir/widgets/tafsir_sheet.h"

#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "tafsir/tafsir_ctrl.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace surafolio {

namespace {
bool isRightToLeftName(const QString &name) {
    for (const QChar c : name)
        if (c.direction() == QChar::DirAL || c.direction() == QChar::DirR)
            return true;
    return false;
}
} // namespace

QString TafsirSheet::previousAyahsNotice() { return QStringLiteral("تفسير هذه الآية في الأيات السابقة"); }
QString TafsirSheet::footnotesTitle() { return QStringLiteral("الحواشي"); }

TafsirSheet::TafsirSheet(TafsirCtrl &ctrl, QList<MenuAyah> pageAyahs, int pressedUq, bool isDark, QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_ayahs(std::move(pageAyahs)), m_dark(isDark) {
    setObjectName(QStringLiteral("tafsir_sheet"));
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("التفسير"), this);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    auto *header = new QHBoxLayout;
    m_chooser = new QComboBox(this);
    m_chooser->setObjectName(QStringLiteral("tafsir_chooser"));
    m_fontSize = new QSpinBox(this);
    m_fontSize->setRange(20, 50);
    m_fontSize->setValue(qRound(ctrl.fontSize()));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_chooser);
    header->addStretch();
    header->addWidget(m_fontSize);
    outer->addLayout(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    outer->addWidget(line);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);
    auto *nav = new QHBoxLayout;
    m_prev = new QPushButton(QStringLiteral("‹"), this);
    m_next = new QPushButton(QStringLiteral("›"), this);
    nav->addWidget(m_prev);
    nav->addStretch();
    nav->addWidget(m_next);
    outer->addLayout(nav);

    // Right to left: "previous" ayah is to the right.
    connect(m_prev, &QPushButton::clicked, this, [this] { showIndex(currentIndex() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showIndex(currentIndex() + 1); });
    connect(m_fontSize, &QSpinBox::valueChanged, this, [this](int v) { m_ctrl.setFontSize(v); });
    connect(m_chooser, &QComboBox::activated, this, [this](int row) {
        const QVariant index = m_chooser->itemData(row);
        if (index.isValid())
            m_ctrl.handleRadioValueChanged(index.toInt());
    });
    connect(&m_ctrl, &TafsirCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("actualTafsirContent") || channel == QLatin1String("change_font_size") ||
            channel == QLatin1String("tafsirs_menu_list")) {
            rebuildChooser();
            rebuildCards();
        }
    });

    rebuildChooser();
    rebuildCards();
    int start = 0;
    for (int i = 0; i < m_ayahs.size(); ++i)
        if (m_ayahs[i].uq == pressedUq)
            start = i;
    showIndex(start);
    // The selected text is (re)loaded each time the sheet opens.
    m_ctrl.fetchSelected();
}

int TafsirSheet::currentIndex() const { return m_pages->currentIndex(); }
int TafsirSheet::pageCount() const { return m_pages->count(); }

void TafsirSheet::showIndex(int index) {
    if (m_pages->count() == 0)
        return;
    index = std::clamp(index, 0, int(m_pages->count()) - 1);
    m_pages->setCurrentIndex(index);
    m_prev->setEnabled(index > 0);
    m_next->setEnabled(index < m_pages->count() - 1);
}

QString TafsirSheet::cardText(int index) const {
    return index >= 0 && index < m_cards.size() ? m_cards[index]->toPlainText() : QString();
}

void TafsirSheet::rebuildChooser() {
    const QSignalBlocker block(m_chooser);
    m_chooser->clear();
    auto *model = qobject_cast<QStandardItemModel *>(m_chooser->model());
    const auto &items = m_ctrl.tafsirAndTranslationItems();
    const int translations = m_ctrl.translationsStartIndex();
    auto heading = [&](const QString &text) {
        m_chooser->addItem(text);
        if (model)
            model->item(m_chooser->count() - 1)->setEnabled(false);
    };
    for (int i = 0; i < items.size(); ++i) {
        if (i == 0)
            heading(QStringLiteral("التفسير"));
        if (i == translations)
            heading(QStringLiteral("الترجمة"));
        const bool present = m_ctrl.tafsirDownloadStatus().value(i);
        m_chooser->addItem(present ? items[i].name : items[i].name + QStringLiteral(" ⤓"), i);
        if (i == m_ctrl.radioValue())
            m_chooser->setCurrentIndex(m_chooser->count() - 1);
    }
}

QString TafsirSheet::cardHtml(const MenuAyah &ayah) const {
    const auto selected = m_ctrl.selectedTafsir();
    const int size = qRound(m_ctrl.fontSize());
    const QString color = m_dark ? QStringLiteral("#e8e6e3") : QStringLiteral("#1f1f1f");
    QString body;
    bool rtl = true;
    if (selected && !selected->isKeyedFormat) {
        if (const auto row = m_ctrl.tafsirRowForAyah(ayah.surah, ayah.ayah))
            body = row->tafsirText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    } else if (selected && !m_ctrl.translationList().isEmpty()) {
        rtl = isRightToLeftName(selected->name) || selected->name.contains(QStringLiteral("(UR)"));
        if (const auto entry = m_ctrl.translationForAyah(ayah.surah, ayah.ayah)) {
            const QString clean = entry->cleanText();
            if (clean.isEmpty()) {
                body = QStringLiteral("<br/><br/>") + previousAyahsNotice();
            } else {
                body = clean.toHtmlEscaped();
                const auto notes = entry->orderedFootnotesWithNumbers();
                if (!notes.isEmpty()) {
                    body += QStringLiteral("<br/><br/><br/><b style='font-size:%1px'>%2</b><br/>")
                                .arg(qRound(size * 0.95))
                                .arg(footnotesTitle());
                    for (const auto &n : notes)
                        body += QStringLiteral("<b style='font-size:%1px'>(%2) </b><span style='font-size:%3px'>%4</span>"
                                               "<br/><br/>")
                                    .arg(qRound(size * 0.9))
                                    .arg(n.first)
                                    .arg(qRound(size * 0.85))
                                    .arg(n.second.second.toHtmlEscaped().replace(QLatin1Char('\n'), "<br/>"));
                }
            }
        }
    }
    return QStringLiteral("<div dir='rtl' style='font-size:24px;color:%1' align='center'>%2</div><hr/>"
                          "<div dir='%3' style='font-size:%4px;color:%1;line-height:150%' align='justify'>%5</div>")
        .arg(color, ayah.text.toHtmlEscaped(), rtl ? QStringLiteral("rtl") : QStringLiteral("ltr"))
        .arg(size)
        .arg(body);
}

void TafsirSheet::rebuildCards() {
    const int keep = m_pages->currentIndex();
    const bool empty = m_ctrl.tafsirRows().isEmpty() && m_ctrl.translationList().isEmpty();
    if (m_cards.size() != m_ayahs.size()) {
        for (int i = 0; i < m_ayahs.size(); ++i) {
            auto *card = new QTextBrowser(m_pages);
            card->setObjectName(QStringLiteral("tafsir_card"));
            card->setOpenLinks(false);
            m_pages->addWidget(card);
            m_cards << card;
        }
    }
    for (int i = 0; i < m_ayahs.size(); ++i)
        m_cards[i]->setHtml(empty ? QString() : cardHtml(m_ayahs[i]));
    if (keep >= 0)
        showIndex(keep);
}

QList<MenuAyah> pageAyahsAround(const MenuAyah &pressed, const std::function<std::optional<MenuAyah>(int uq)> &byUq) {
    int first = pressed.uq;
    while (first > 1) {
        const auto a = byUq(first - 1);
        if (!a || a->page != pressed.page)
            break;
        --first;
    }
    QList<MenuAyah> out;
    for (int uq = first; uq <= 6236; ++uq) {
        const auto a = byUq(uq);
        if (!a || a->page != pressed.page)
            break;
        out << *a;
    }
    if (out.isEmpty())
        out << pressed;
    return out;
}

void installTafsirMenuHook(TafsirCtrl &ctrl, std::function<std::optional<MenuAyah>(int uq)> byUq, QWidget *host) {
    if (!ctrl.isInitialized())
        ctrl.onInit();
    QPointer<QWidget> hostGuard(host);
    AyahMenuHooks::instance().showTafsir = [&ctrl, byUq, hostGuard](const MenuAyah &ayah, int, bool isDark) {
        auto *dialog = new QDialog(hostGuard.data());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("التفسير"));
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TafsirSheet(ctrl, pageAyahsAround(ayah, byUq), ayah.uq, isDark, dialog));
        if (QWidget *parent = dialog->parentWidget())
            dialog->resize(parent->width(), int(parent->height() * 0.6));
        else
            dialog->resize(420, 520);
        dialog->open();
    };
}

} // namespace surafolio
