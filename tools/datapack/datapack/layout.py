"""Line breaking: every ayah line of a page is justified to one width, so the breaks
are chosen to make the natural widths of a page's lines as even as possible."""

LINES_PER_PAGE = 15
# Pages 1 and 2 keep their shorter, centred layout: eight lines in all.
OPENING_PAGE_LINES = 8
MAX_WORDS_PER_LINE = 24
POWER = 4


def page_line_budget(page):
    return OPENING_PAGE_LINES if page <= 2 else LINES_PER_PAGE


def break_segments(segments, lines, space, glued=None):
    """Split runs of word widths into exactly `lines` lines, no line crossing a run's end.

    Minimises the sum of the lines' deviations from the mean width to the POWER-th
    power. Returns, per run, the word counts
    of its lines. glued: per word, true when no line may start with it (an ayah's
    number glyph stays with the ayah it closes)."""
    widths = [w for seg in segments for w in seg]
    n = len(widths)
    if lines > n:
        raise ValueError('more lines than words')
    pos = 0
    seg_start = []
    for seg in segments:
        seg_start.extend([pos] * len(seg))
        pos += len(seg)
    prefix = [0]
    for w in widths:
        prefix.append(prefix[-1] + w)

    def width(i, j):  # words i..j-1 on one line
        return prefix[j] - prefix[i] + space * (j - i - 1)

    # deviation from the mean line, to a high power: close to making the widest and
    # the narrowest line as near as possible, and still additive per line
    target = (prefix[n] + space * (n - lines)) / lines

    INF = float('inf')
    best = [[INF] * (n + 1) for _ in range(lines + 1)]
    back = [[0] * (n + 1) for _ in range(lines + 1)]
    best[0][0] = 0.0
    for k in range(1, lines + 1):
        prev, cur, bk = best[k - 1], best[k], back[k]
        for j in range(1, n + 1):
            # a line stays inside one run, so every run ends with a line
            lo = max(seg_start[j - 1], j - MAX_WORDS_PER_LINE)
            for i in range(j - 1, lo - 1, -1):
                if prev[i] == INF or (glued and glued[i]):
                    continue
                c = prev[i] + ((width(i, j) - target) / target) ** POWER
                if c < cur[j]:
                    cur[j] = c
                    bk[j] = i
    if best[lines][n] == INF:
        raise ValueError('no line division fits')
    cuts = []
    j = n
    for k in range(lines, 0, -1):
        i = back[k][j]
        cuts.append((i, j))
        j = i
    cuts.reverse()
    out = []
    pos = 0
    ci = 0
    for seg in segments:
        counts = []
        end = pos + len(seg)
        while ci < len(cuts) and cuts[ci][1] <= end:
            counts.append(cuts[ci][1] - cuts[ci][0])
            ci += 1
        out.append(counts)
        pos = end
    return out, [width(i, j) for i, j in cuts]
