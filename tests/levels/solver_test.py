"""The solver's model and its figures on small levels: enemies patrol as the game moves them, a jump over
a wide pit is counted, and every enemy on the way is met (passed, stomped or shot)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "levels"))
import levels  # noqa: E402
import solve  # noqa: E402
import solve_model  # noqa: E402

SOURCE = """world 1

piece run
..............................................
..............................................
..............................................
..............................................
..............................................
..............................................
..............................................
..............................................
..............................................
.@.........-e--...........................*...
####################~~~~~#####################

level 1
  name Test
  duration 60
  pieces run
"""


def level(source):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "world1.lvl")
        with open(path, "w") as f:
            f.write(source)
        return solve_model.Level(levels.read_source(path)[0])


class Model(unittest.TestCase):
    def test_enemies_patrol_their_paths(self):
        # "-e--" at columns 11 to 14, the enemy on 12: left first, turning at each end.
        L = level(SOURCE)
        self.assertEqual([L.enemy_col(0, k) for k in range(9)], [12, 11, 12, 13, 14, 13, 12, 11, 12])
        # A path of one tile: the enemy turns where it stands.
        one = level(SOURCE.replace("-e--", ".e.."))
        self.assertEqual([one.enemy_col(0, k) for k in range(4)], [12, 12, 12, 12])

    def test_a_finish_run_counts_its_wide_jump_and_meets_the_enemy(self):
        L = level(SOURCE)
        node = solve.solve(L)
        self.assertIsNotNone(node)
        figures = solve.figures(L, node)
        self.assertEqual(figures["wide_jumps"], 1)  # the five-tile pool
        self.assertEqual(figures["passed"] + figures["stomped"] + figures["shot"], 1)
        self.assertEqual(figures["rides"], 0)

    def test_a_three_star_run_beats_the_enemy(self):
        L = level(SOURCE)
        node = solve.solve(L, three_star=True)
        self.assertIsNotNone(node)
        self.assertEqual(len(node.hero.killed), 1)
        self.assertGreater(solve_model.experience(L, node.hero), 0.9 * L.max_score)


if __name__ == "__main__":
    unittest.main()
