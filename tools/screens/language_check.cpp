#include "tools/screens/language_check.h"

#include "widgets/kit_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>

namespace LanguageCheck {
namespace {
// The mark the catalogue's markup probe adds to every free text the backend
// sends: such a text is the backend's, not the interface's.
const QChar kProbeMark(0x01C2);

// Whether the text widget shows content (the Quran, hadith, names, the
// backend's free texts) rather than interface text: content keeps its own
// language in either interface.
// Content by the widget's (or a parent's) name: Quran, hadith and dhikr
// texts, names of surahs, tafsir books, God's names and mosques, what users
// wrote, the page title naming the item shown, and the few words the design
// keeps Arabic in both interfaces (ameen, the brand, the library's kinds, the
// language's own name, the Arabic article's button). Badges, chips and
// labels built from parts are interface text: none is listed here.
const QStringList kContentNames{QStringLiteral("collectionDescription"),
                                QStringLiteral("hadithCard"),
                                QStringLiteral("hadithOfDayCard"),
                                QStringLiteral("devCard"),
                                QStringLiteral("phraseChips"),
                                QStringLiteral("currentPhrase"),
                                QStringLiteral("ayahText"),
                                QStringLiteral("heardText"),
                                QStringLiteral("wordStudyChip"),
                                QStringLiteral("inline_header_row"),
                                QStringLiteral("inline_tafsir_text"),
                                QStringLiteral("verseRef"),
                                QStringLiteral("todayReference"),
                                QStringLiteral("surahTitle"),
                                QStringLiteral("memoPageBar"),
                                QStringLiteral("asmaName"),
                                QStringLiteral("mosqueName"),
                                QStringLiteral("journalText"),
                                QStringLiteral("cardTitle"),
                                QStringLiteral("cardDedication"),
                                QStringLiteral("titleLabel"),
                                QStringLiteral("ameenButton"),
                                QStringLiteral("ameenLabel"),
                                QStringLiteral("aboutName"),
                                QStringLiteral("brandMark"),
                                QStringLiteral("brandWord"),
                                QStringLiteral("contentLine"),
                                QStringLiteral("typeChoice"),
                                QStringLiteral("language_0"),
                                QStringLiteral("filledLink"),
                                QStringLiteral("profileCountry")};
// Rows of the tafsir chooser name their books.
const QString kContentPrefix = QStringLiteral("tafsir_item_");

bool isContentFont(const QFont &font) {
    static const QSet<QString> kInterfaceFaces{
        QStringLiteral("Noto Sans"),   QStringLiteral("Noto Sans Arabic"),
        QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji"),
        QStringLiteral("cairo"),       QStringLiteral("Sans Serif")};
    const QString family = font.families().value(0, font.family());
    return !family.isEmpty() && !kInterfaceFaces.contains(family);
}

bool isContent(const QWidget *widget, const QWidget *window) {
    // Data shown as it is written (Kit::markData) keeps its script too.
    if (Kit::isMarkedData(widget, window))
        return true;
    // A text in a content face is content; a button's label (a chip, a
    // toggle, "read more" under a tafsir) is the interface's in any face.
    if (isContentFont(widget->font()) && !qobject_cast<const QAbstractButton *>(widget))
        return true;
    for (const QWidget *w = widget; w && w != window; w = w->parentWidget())
        if (kContentNames.contains(w->objectName()) || w->objectName().startsWith(kContentPrefix))
            return true;
    return false;
}

QString plain(const QString &text, Qt::TextFormat format) {
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

// The interface texts the window shows: labels, buttons, tabs, the rows of
// lists in sight, empty fields' hints, and the window's title.
QList<std::pair<const QWidget *, QString>> shownTexts(QWidget *window) {
    QList<std::pair<const QWidget *, QString>> out{{window, window->windowTitle()}};
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || isContent(w, window))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w))
            out.append({w, plain(label->text(), label->textFormat())});
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            out.append({w, button->text()});
        else if (auto *edit = qobject_cast<QLineEdit *>(w); edit && edit->text().isEmpty())
            out.append({w, edit->placeholderText()});
        else if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable())
            out.append({w, combo->currentText()});
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            out.append({w, box->title()});
        if (auto *tabs = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                out.append({w, tabs->tabText(i)});
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            const QRect sight = view->viewport()->rect();
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
                if (view->visualRect(index).intersects(sight))
                    out.append({w, index.data(Qt::DisplayRole).toString()});
            }
        }
    }
    return out;
}

// Interface texts in the other language: Arabic letters or digits in the
// English interface, Latin letters in the Arabic one, and in either a text
// that mixes the two digit systems. Texts the backend sent are content.
} // namespace

QStringList otherLanguageTexts(QWidget *window, bool english) {
    QStringList found;
    // Words quoted in a sentence are quoted as written.
    static const QRegularExpression quoted(
        QStringLiteral("\"[^\"]*\"|\u201C[^\u201D]*\u201D|\u00AB[^\u00BB]*\u00BB"));
    // Terms the design keeps in Latin letters inside Arabic sentences (a
    // technology, a service's or a licence's name, the label of the
    // microphone's level) and the "x" after a playback speed.
    static const QRegularExpression keptLatin(
        QStringLiteral("\\b(GPS|URL|Stack|CC BY-SA|Google|OpenStreetMap|QuranEnc(?:\\.com)?|lvl)\\b|(?<=\\d)x\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    for (auto [w, text] : shownTexts(window)) {
        if (text.contains(kProbeMark))
            continue;
        text.remove(quoted);
        if (!english)
            text.remove(keptLatin);
        bool arabic = false, latin = false, westernDigit = false, arabicDigit = false;
        for (const QChar c : text) {
            // The blessing after the Prophet's name and the hizb mark are signs, not words.
            if (c == QChar(0xFDFA) || c == QChar(0x06DE))
                continue;
            if (c.script() == QChar::Script_Arabic)
                arabic = true;
            if (c.script() == QChar::Script_Latin && c.isLetter())
                latin = true;
            if (c.isDigit())
                (c.unicode() < 0x80 ? westernDigit : arabicDigit) = true;
        }
        if ((english ? arabic : latin) || (westernDigit && arabicDigit)) {
            QStringList path;
            for (const QWidget *p = w; p && p != window; p = p->parentWidget())
                if (!p->objectName().isEmpty())
                    path << p->objectName();
            found << QStringLiteral("%1 in %2: %3")
                         .arg(QString::fromLatin1(w->metaObject()->className()), path.join(QLatin1Char('<')),
                              text.left(120));
        }
    }
    return found;
}

} // namespace LanguageCheck
