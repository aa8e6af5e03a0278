#pragma once

#include "quran/data/qpc_v4_models.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// One drawn word of a page. The ayah-number glyph is never a segment: the
// views draw their own end-of-ayah marker after the word with isAyahEnd.
struct QpcV4WordSegment {
    int wordId = 0;
    int ayahUq = 0;
    int surahNumber = 0;
    int ayahNumber = 0;
    int wordNumber = 0;
    QString text;
    bool isAyahEnd = false;
};

class QpcV4RenderBlock {
  public:
    enum class Kind { surahHeader, basmallah, ayahLine, ayahFlow };
    virtual ~QpcV4RenderBlock() = default;
    virtual Kind kind() const = 0;
};

class QpcV4SurahHeaderBlock final : public QpcV4RenderBlock {
  public:
    explicit QpcV4SurahHeaderBlock(int surah) : surahNumber(surah) {}
    Kind kind() const override { return Kind::surahHeader; }
    int surahNumber;
};

// The basmala line; surahNumber is the surah it opens.
class QpcV4BasmallahBlock final : public QpcV4RenderBlock {
  public:
    explicit QpcV4BasmallahBlock(int surah) : surahNumber(surah) {}
    Kind kind() const override { return Kind::basmallah; }
    int surahNumber;
};

// One mushaf line of words in reading order.
class QpcV4AyahLineBlock final : public QpcV4RenderBlock {
  public:
    QpcV4AyahLineBlock(bool centered, QList<QpcV4WordSegment> segs)
        : isCentered(centered), segments(std::move(segs)) {}
    Kind kind() const override { return Kind::ayahLine; }
    bool isCentered;
    QList<QpcV4WordSegment> segments;
};

// All drawn words of one ayah on the page (flowing layout).
class QpcV4AyahFlowBlock final : public QpcV4RenderBlock {
  public:
    explicit QpcV4AyahFlowBlock(QList<QpcV4WordSegment> segs) : segments(std::move(segs)) {}
    Kind kind() const override { return Kind::ayahFlow; }
    QList<QpcV4WordSegment> segments;
};

using QpcV4BlockPtr = std::shared_ptr<const QpcV4RenderBlock>;
using QpcV4Blocks = QList<QpcV4BlockPtr>;

// Turns one page of the layout store into render blocks.
class QpcV4PageRenderer {
  public:
    using ResolveAyahUq = std::function<int(int surahNumber, int ayahNumber)>;

    QpcV4PageRenderer(QpcV4StorePtr store, ResolveAyahUq resolveAyahUq);

    // The blocks of a 1-based page; empty for a page without lines.
    QpcV4Blocks buildPage(int pageNumber) const;
    const QpcV4StorePtr &store() const { return m_store; }

    // Regroups a page's blocks into one flow block per ayah between headers.
    static QpcV4Blocks regroupForFlow(const QpcV4Blocks &blocks);

  private:
    QpcV4StorePtr m_store;
    ResolveAyahUq m_resolveAyahUq;
};
