#!/usr/bin/python3
"""Line breaking of the data pack builder."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'datapack'))

from datapack.layout import break_segments  # noqa: E402


class BreakSegments(unittest.TestCase):
    def test_even_words_split_into_even_lines(self):
        counts, widths = break_segments([[10] * 12], 3, 1)
        self.assertEqual(counts, [[4, 4, 4]])
        self.assertEqual(widths, [43, 43, 43])

    def test_runs_end_lines_and_glued_words_never_open_one(self):
        runs = [[30, 30, 5], [20] * 9]
        glued = [False, False, True] + [False, False, True] * 3
        counts, _ = break_segments(runs, 4, 2, glued)
        self.assertEqual([sum(c) for c in counts], [3, 9])
        self.assertEqual(sum(len(c) for c in counts), 4)
        starts, pos = [], 0
        for run in counts:
            for c in run:
                starts.append(pos)
                pos += c
        self.assertFalse(any(glued[i] for i in starts), starts)

    def test_too_many_lines_is_an_error(self):
        with self.assertRaises(ValueError):
            break_segments([[10, 10]], 3, 1)


if __name__ == '__main__':
    unittest.main()
