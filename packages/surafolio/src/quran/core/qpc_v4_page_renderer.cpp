#include "quran/core/qpc_v4_page_renderer.h"

#include "quran/data/quran_models.h"

#include <QHash>

namespace {
struct EndMaps {
    QHash<int, int> endWordId;     // ayah key -> id of the last drawn word
    QHash<int, int> maxWordNumber; // ayah key -> highest word number (the number glyph)
};

EndMaps buildAyahEndMaps(const QpcV4AssetsStore &store, const QList<QpcV4AyahInfoLine> &lines) {
    EndMaps maps;
    QHash<int, int> lastIdOnPage;
    for (const QpcV4AyahInfoLine &line : lines) {
        if (line.lineType != QpcV4LineType::ayah || !line.firstWordId || !line.lastWordId)
            continue;
        // Counted in 64 bits: a range ending at INT_MAX must still end.
        for (qint64 id = *line.firstWordId; id <= *line.lastWordId; ++id) {
            const QpcV4Word *w = store.word(int(id));
            if (!w)
                continue;
            const int key = ayahKey(w->surah, w->ayah);
            lastIdOnPage.insert(key, int(id));
            auto it = maps.maxWordNumber.find(key);
            if (it == maps.maxWordNumber.end())
                maps.maxWordNumber.insert(key, w->word);
            else if (w->word > *it)
                *it = w->word;
        }
    }
    for (auto it = lastIdOnPage.cbegin(); it != lastIdOnPage.cend(); ++it) {
        const int key = it.key();
        const int maxWord = maps.maxWordNumber.value(key);
        int id = it.value();
        while (id > 0) {
            const QpcV4Word *w = store.word(id);
            if (!w || ayahKey(w->surah, w->ayah) != key || w->word != maxWord)
                break;
            --id;
        }
        maps.endWordId.insert(key, id > 0 ? id : it.value());
    }
    return maps;
}

// The first code point, a narrow no-break space, then the rest.
QString withPageStartMark(const QString &text) {
    const int first = text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(first) + QChar(0x202F) + text.mid(first);
}
} // namespace

QpcV4PageRenderer::QpcV4PageRenderer(QpcV4StorePtr store, ResolveAyahUq resolveAyahUq)
    : m_store(std::move(store)), m_resolveAyahUq(std::move(resolveAyahUq)) {}

QpcV4Blocks QpcV4PageRenderer::buildPage(int pageNumber) const {
    QpcV4Blocks blocks;
    if (!m_store)
        return blocks;
    const QList<QpcV4AyahInfoLine> &lines = m_store->lines(pageNumber);
    if (lines.isEmpty())
        return blocks;
    const EndMaps maps = buildAyahEndMaps(*m_store, lines);
    bool pageStart = true;
    for (qsizetype li = 0; li < lines.size(); ++li) {
        const QpcV4AyahInfoLine &line = lines[li];
        switch (line.lineType) {
        case QpcV4LineType::ayah: {
            if (!line.firstWordId || !line.lastWordId)
                break;
            QList<QpcV4WordSegment> segments;
            bool inserted = false;
            int n = 0;
            for (qint64 id = *line.firstWordId; id <= *line.lastWordId; ++id) {
                const QpcV4Word *w = m_store->word(int(id));
                if (!w)
                    continue;
                const int key = ayahKey(w->surah, w->ayah);
                if (w->word == maps.maxWordNumber.value(key))
                    continue; // the ayah-number glyph: the views draw their own marker
                const int uq = m_resolveAyahUq ? m_resolveAyahUq(w->surah, w->ayah) : 0;
                if (uq == 0 || w->text.isEmpty())
                    continue;
                QpcV4WordSegment seg;
                seg.wordId = int(id);
                seg.ayahUq = uq;
                seg.surahNumber = w->surah;
                seg.ayahNumber = w->ayah;
                seg.wordNumber = w->word;
                seg.isAyahEnd = id == maps.endWordId.value(key, -1);
                if (pageStart && n == 0) {
                    seg.text = withPageStartMark(w->text);
                    inserted = true;
                    n = 2;
                } else {
                    seg.text = w->text;
                    ++n;
                }
                segments.append(std::move(seg));
            }
            if (!segments.isEmpty())
                blocks.append(std::make_shared<QpcV4AyahLineBlock>(line.isCentered, std::move(segments)));
            if (inserted)
                pageStart = false;
            break;
        }
        case QpcV4LineType::basmallah:
            for (qsizetype next = li + 1; next < lines.size(); ++next) {
                const QpcV4AyahInfoLine &after = lines[next];
                if (after.lineType != QpcV4LineType::ayah || !after.firstWordId)
                    continue;
                if (const QpcV4Word *w = m_store->word(*after.firstWordId))
                    blocks.append(std::make_shared<QpcV4BasmallahBlock>(w->surah));
                break;
            }
            break;
        case QpcV4LineType::surahName:
            if (line.surahNumber)
                blocks.append(std::make_shared<QpcV4SurahHeaderBlock>(*line.surahNumber));
            break;
        }
    }
    return blocks;
}

QpcV4Blocks QpcV4PageRenderer::regroupForFlow(const QpcV4Blocks &blocks) {
    QpcV4Blocks out;
    QHash<int, QList<QpcV4WordSegment>> byAyah;
    QList<int> order;
    auto flush = [&] {
        for (int uq : std::as_const(order))
            out.append(std::make_shared<QpcV4AyahFlowBlock>(byAyah.take(uq)));
        byAyah.clear();
        order.clear();
    };
    for (const QpcV4BlockPtr &block : blocks) {
        if (block->kind() == QpcV4RenderBlock::Kind::ayahLine) {
            for (const QpcV4WordSegment &seg : static_cast<const QpcV4AyahLineBlock &>(*block).segments) {
                auto it = byAyah.find(seg.ayahUq);
                if (it == byAyah.end()) {
                    order.append(seg.ayahUq);
                    it = byAyah.insert(seg.ayahUq, {});
                }
                it->append(seg);
            }
        } else if (block->kind() == QpcV4RenderBlock::Kind::basmallah ||
                   block->kind() == QpcV4RenderBlock::Kind::surahHeader) {
            flush();
            out.append(block);
        }
    }
    flush();
    return out;
}
