"""The level metrics on small meta grids whose figures can be counted by hand."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "levels"))
import levels  # noqa: E402
import metrics  # noqa: E402

P, H, G, E, C = levels.M_PLATFORM, levels.M_HIDDEN, levels.M_GROUND, levels.M_ENEMY, levels.M_COIN


def grid(*rows):
    """A meta grid from strings: '#' platform, '?' hidden block, '^' deadly ground, 'e' enemy path,
    'o' coin, '.' nothing."""
    marks = {"#": P, "?": H, "^": G, "e": E, "o": C, ".": 0}
    return [[marks[ch] for ch in row] for row in rows]


class Profile(unittest.TestCase):
    def test_columns(self):
        cases = [
            # (column top to bottom, h)
            ("...", 0),
            ("..#", 1),
            (".##", 2),
            ("#.#", 1),   # a break ends the stack
            ("?##", 3),   # a hidden block is solid
            ("^##", 0),   # deadly ground on the stack: a pit
            ("^..", 0),   # a pool reaching the bottom row
            ("e##", 2),   # an enemy path is not solid
            ("##.", 0),   # the bottom tile is not solid
        ]
        for column, h in cases:
            g = [[{"#": P, "?": H, "^": G, "e": E, ".": 0}[ch]] for ch in column]
            self.assertEqual(metrics.profile(g), [h], column)


class Shape(unittest.TestCase):
    def test_figures_of_a_small_level(self):
        # h = 1 1 2 2 0 0 1 3 0 1: heights 1 (4 columns), 2, 3; changes 1-2, 1-3; pits 2 runs.
        g = grid("..........",
                 ".......#..",
                 "..##...#..",
                 "####^.##.#")
        s = metrics.shape(g, enemies=1)
        self.assertAlmostEqual(s["flat"], 4 / 7)
        self.assertAlmostEqual(s["changes"], 20.0)  # (1,2) and (1,3), per 10 columns
        self.assertEqual(s["heights"], 3)
        self.assertAlmostEqual(s["pits"], 20.0)
        self.assertAlmostEqual(s["enemies"], 10.0)


class Copying(unittest.TestCase):
    def test_shared_windows_count_and_repeated_columns_do_not(self):
        flat = ["...........", "###########"]  # every window one repeated column: nothing to count
        bumpy = ["...o.......", "###########"]
        taller = ["...........", "...o.......", "###########"]  # compared with sky on top of the others
        mine = ["......o....", "##.########"]
        shares = metrics.copying([grid(*flat), grid(*bumpy), grid(*taller), grid(*mine)])
        self.assertEqual(shares[0], 0.0)
        self.assertEqual(shares[1], 1.0)  # both windows also in the third level
        self.assertEqual(shares[2], 1.0)
        self.assertEqual(shares[3], 0.0)


class Goals(unittest.TestCase):
    def row(self, world, number, **figures):
        r = {"world": world, "number": number, "flat": 0.8, "changes": 10, "heights": 6, "pits": 2,
             "enemies": 7, "copied": 0.1, "difficulty": number, "three_star": 0.95}
        r.update(figures)
        return r

    def test_each_goal_names_what_fails(self):
        rows = [self.row(1, 1, flat=0.96, changes=3, heights=2), self.row(1, 2), self.row(1, 3),
                self.row(1, 4, flat=0.95, copied=0.4), self.row(2, 1, enemies=5), self.row(2, 2, enemies=5)]
        result = {text: (ok, why) for text, ok, why in metrics.goals(rows)}
        self.assertEqual(result["flat share of each level <= 0.93 (1-1 to 1-3 <= 0.97)"], (False, "1-4"))
        self.assertTrue(result["surface changes per 100 columns of each level >= 5 (1-1 to 1-3 >= 2)"][0])
        self.assertTrue(result["distinct heights of each level >= 4 (1-1 to 1-3 >= 2)"][0])
        self.assertEqual(result["copying of each level <= 0.35"], (False, "1-4"))
        ok, why = result["enemies per 100 columns: no world's median below 0.9 x the world before it"]
        self.assertFalse(ok)
        self.assertIn("world 2", why)
        by_start = {text.split(" (rho")[0]: ok for text, ok, why in metrics.goals(rows)}
        rising = "difficulty rises: Spearman's rho of level order and (wide jumps + enemies met), "
        self.assertTrue(by_start[rising + "world 1 >= 0.6"])
        self.assertTrue(by_start[rising + "world 2 >= 0.6"])

    def test_a_level_without_moves_or_a_falling_ramp_fails(self):
        rows = [self.row(1, n, difficulty=d) for n, d in ((1, 5), (2, 4), (3, 3))] + [self.row(2, 1, difficulty=None),
                                                                                      self.row(2, 2)]
        result = {text.split(" (rho")[0]: (ok, why) for text, ok, why in metrics.goals(rows)}
        rising = "difficulty rises: Spearman's rho of level order and (wide jumps + enemies met), "
        self.assertEqual(result[rising + "world 1 >= 0.6"], (False, "rho -1.00"))
        self.assertEqual(result[rising + "world 2 >= 0.6"], (False, "no moves for 2-1"))


class Spearman(unittest.TestCase):
    def test_ranks_and_correlation(self):
        self.assertEqual(metrics.ranks([10, 20, 20, 5]), [2.0, 3.5, 3.5, 1.0])
        cases = [
            ([1, 2, 3, 4], [1, 5, 7, 9], 1.0),
            ([1, 2, 3, 4], [9, 7, 5, 1], -1.0),
            ([1, 2, 3, 4, 5], [1, 3, 2, 5, 4], 0.8),
            ([1, 2, 3], [2, 2, 2], None),  # no spread: undefined
        ]
        for xs, ys, rho in cases:
            got = metrics.spearman(xs, ys)
            if rho is None:
                self.assertIsNone(got)
            else:
                self.assertAlmostEqual(got, rho)


if __name__ == "__main__":
    unittest.main()
