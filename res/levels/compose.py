"""Levels put together by program from hand-shaped pieces, for the worlds' repetitive middle.

Each piece is a small ASCII block drawn here as a function of a few sizes (a gap's width, a platform's
height, an enemy's path); compose() picks a row of pieces for a world and a level from a seeded random
source, harder as the world and the level grow: wider gaps and spike beds, more enemies, lakes that want a
bird or the stones, hidden blocks and stars up on ledges and behind the way, and a tighter clock. The same
world, level and seed always give the same map. The characters are those of the .lvl sketches.
"""
import random

H = 13
WALK = 10  # the row Pemko walks in; the ground is below it


class Block:
    def __init__(self, width, ground=True):
        self.w = width
        self.g = [["."] * width for _ in range(H)]
        if ground:
            for c in range(width):
                self.g[11][c] = "#"
                self.g[12][c] = "#"

    def put(self, c, r, ch):
        if 0 <= c < self.w and 0 <= r < H:
            self.g[r][c] = ch

    def rows(self):
        return ["".join(r) for r in self.g]


def flat(rnd, n, coins=True):
    b = Block(n)
    if coins and n >= 6:
        c0 = rnd.randint(1, n - 4)
        row = rnd.choice([WALK, WALK, 8])
        for k in range(3):
            b.put(c0 + k, row, "o")
    for _ in range(n // 6):
        b.put(rnd.randint(0, n - 1), WALK, rnd.choice("wftnr"))
    return b, []


def gap(rnd, width):
    b = Block(width + 6)
    for c in range(3, 3 + width):
        b.put(c, 11, "~")
        b.put(c, 12, "%")
    for k in range(min(3, width)):
        b.put(3 + k + max(0, (width - 3) // 2), 7, "o")
    return b, []


def spikes(rnd, width):
    b = Block(width + 6)
    for c in range(3, 3 + width):
        b.put(c, 11, "^")
    if width >= 5:  # a ledge halfway, for the careful
        mid = 3 + width // 2 - 1
        b.put(mid, 9, "=")
        b.put(mid + 1, 9, "=")
    return b, []


def enemy(rnd, path, bullet=False):
    n = path + 8
    b = Block(n)
    c0 = 4
    for c in range(c0, c0 + path):
        b.put(c, WALK, "-")
    b.put(c0 + path // 2, WALK, "e")
    if bullet:
        b.put(1, WALK, "b")
    for k in range(3):
        b.put(c0 + path // 2 - 1 + k, 7, "o")
    return b, []


def hidden(rnd):
    n = rnd.randint(8, 11)
    b = Block(n)
    c0 = 2
    b.put(c0, 7, "?")
    b.put(c0 + 3, 7, "?")
    b.put(c0 + 1, 7, "o")
    if rnd.random() < 0.5:
        b.put(c0 + 2, 7, "?")
    return b, []


def star_ledge(rnd, back):
    """A star on a high ledge, reached from a lower step; with back, the step lies past the ledge, so the
    way goes on and comes back."""
    b = Block(12)
    if back:
        for c in (2, 3, 4, 5):
            b.put(c, 6, "=")
        b.put(3, 5, "*")
        for c in (7, 8, 9):
            b.put(c, 8, "=")
        route = [(8, 7), (3, 5)]
    else:
        for c in (2, 3, 4):
            b.put(c, 8, "=")
        for c in (6, 7, 8, 9):
            b.put(c, 6, "=")
        b.put(8, 5, "*")
        route = [(3, 7), (8, 5)]
    b.put(7 if back else 3, 5 if back else 7, "o")
    return b, route


def tower(rnd, steps):
    b = Block(steps + 7)
    for k in range(steps):
        for r in range(WALK - k, WALK + 1):
            b.put(3 + k, r, "S")
    top = WALK - steps
    b.put(2 + steps, top, "*")
    route = [(3 + k, WALK - k - 1) for k in range(steps - 1)] + [(2 + steps, top)]
    return b, route


def lake(rnd, width, bird):
    """A lake with stepping stones, and perhaps a carrying bird before it that flies over the whole."""
    n = width + 12
    b = Block(n)
    start = 6
    for c in range(start, start + width):
        b.put(c, 11, "~")
        b.put(c, 12, "%")
    # Stones one row up, spread so that no more than five tiles of water lie between two footholds.
    count = max(1, -(-(width - 5) // 8))
    water = width - 3 * count
    c = start
    for k in range(count):
        c += water // (count + 1) + (1 if k < water % (count + 1) else 0)
        for j in range(3):
            b.put(c + j, WALK, "=")
        c += 3
    if bird:
        b.put(2, 6, "d")
        b.put(2, 5, "|")
        for k in range(3, start + width + 2):
            b.put(k, 6, ":")
    for k in range(3):
        b.put(start + width // 2 - 1 + k, 7, "o")
    return b, []


def hop_bird(rnd):
    b = Block(10)
    b.put(5, 6, "D")
    b.put(5, 5, "|")
    return b, []


def ceiling(rnd, n):
    b = Block(n)
    for c in range(2, n - 2):
        b.put(c, 8, "C")
        if c % 2 == 0:
            b.put(c, WALK, "o")
    return b, []


def sign(rnd):
    b = Block(6)
    b.put(2, WALK, "i")
    return b, []


def flag(rnd):
    b = Block(5)
    b.put(2, WALK, "F")
    return b, []


def start_piece(rnd):
    b = Block(8)
    b.put(1, WALK, "@")
    b.put(rnd.randint(2, 6), rnd.randint(1, 3), "c")
    return b, []


def end_piece(rnd):
    b = Block(8)
    b.put(5, WALK, "*")
    b.put(6, WALK, ">")
    return b, []


LESSONS = [
    ("gap", "Jump over the gaps: the water is deadly."),
    ("enemy", "Jump over the enemy, land on it, or shoot it. Never walk into it."),
    ("hidden", "Hit the ? blocks from below for a surprise."),
    ("star", "Stars sit up high, sometimes behind you. Collect all of them to finish."),
    ("spikes", "Spikes are deadly. Take a run and jump."),
    ("lake", "A bird can carry you over the lake: jump into it. Or hop across the stones."),
    ("tower", "Climb the stones step by step."),
    ("ceiling", "Under a low roof you cannot jump high. Walk and collect."),
]
LESSON_TEXT = dict(LESSONS)
# The first two levels of the later worlds greet the player with a word about what is new there.
WORLD_TIPS = {
    3: ["Welcome to the Misty Forest! The way is longer here: flags keep what you have reached.",
        "Stars hide on ledges above and behind you. Look back when a star is missing."],
    4: ["Welcome to the Snowy Peaks! 24 levels of ice and cold water. Take a run before long jumps.",
        "Lakes grow wider up here. Jump into a bird to cross, or hop from stone to stone."],
    5: ["Welcome to Fire Mountain! Lava is as deadly as water, and there is more of it.",
        "More enemies walk here. Shoot them from afar or jump clear over their path."],
    6: ["Welcome to the Sky Castle! Everything you have learnt, all at once.",
        "Hit every ? block: an extra life is worth a lot up here."],
}

NAMES = {
    1: ["Meadow", "Clover", "Hilltop", "Daisy", "Brook", "Orchard", "Windmill", "Hedge", "Sunny", "Acorn", "Valley",
        "Pasture", "Willow", "Maple", "Poppy", "Fern"],
    2: ["Dune", "Cactus", "Mirage", "Oasis", "Sandstone", "Canyon", "Scorpion", "Mesa", "Camel", "Sunbaked", "Tumble",
        "Pyramid", "Dust", "Palm", "Sirocco", "Golden"],
    3: ["Mossy", "Fog", "Hollow", "Mushroom", "Owl", "Twilight", "Bramble", "Shade", "Lantern", "Root", "Misty",
        "Glade", "Thicket", "Echo", "Cedar", "Whisper"],
    4: ["Frost", "Glacier", "Icicle", "Snowdrift", "Blizzard", "Polar", "Crystal", "Avalanche", "Igloo", "Tundra",
        "Sleet", "Hailstone", "Summit", "Pine", "Yeti", "Aurora", "Flurry", "Permafrost", "Snowcap", "Chill",
        "Rime", "Winter", "Peak", "Drift"],
    5: ["Ember", "Lava", "Ash", "Magma", "Cinder", "Blaze", "Scorch", "Obsidian", "Furnace", "Sulphur", "Smoke",
        "Inferno", "Basalt", "Crater", "Flare", "Volcano"],
    6: ["Cloud", "Tower", "Rampart", "Banner", "Throne", "Spire", "Drawbridge", "Moat", "Turret", "Gate", "Citadel",
        "Balcony", "Archway", "Keep", "Parapet", "Crown"],
}
KINDS = ["Run", "Climb", "Crossing", "Path", "Leap", "Trail", "Way", "Steps"]


def compose(world, level, attempt=0):
    """Rows, message texts, duration and route of level LEVEL of WORLD (attempt picks another layout)."""
    rnd = random.Random(world * 1000 + level * 10 + attempt)
    last = 24 if world == 4 else 16
    d = (world - 1) + 3.0 * level / last  # difficulty, 0 .. 8
    length = 110 + int(level * 90 / last) + world * 8
    pieces = [start_piece(rnd)]
    msgs = []
    # Early levels of a world teach one thing with a message, then show it a few times.
    lesson = None
    if level <= 6 and world <= 2:
        lesson = LESSONS[(level - 1 + (world - 1) * 3) % len(LESSONS)][0]
        pieces.append(sign(rnd))
        msgs.append(LESSON_TEXT[lesson])
    pool = ["gap", "enemy", "hidden", "star", "spikes", "flat", "tower", "lake", "ceiling", "hop"]
    weights = {"gap": 3, "enemy": 1 + d / 2, "hidden": 1.5, "star": 2, "spikes": 1 + d / 3, "flat": 2, "tower": 1,
               "lake": 0.5 + d / 4, "ceiling": 0.7, "hop": 0.3 + d / 10}
    if lesson:
        weights[lesson] += 4
    if world in WORLD_TIPS and level <= len(WORLD_TIPS[world]):
        pieces.append(sign(rnd))
        msgs.append(WORLD_TIPS[world][level - 1])
    stars_wanted = 2 + (level % 3) + (1 if world >= 3 else 0)
    stars = 0
    width = sum(p[0].w for p in pieces)
    checkpoints = 1 if length < 150 else 2
    next_flag = [length * (k + 1) // (checkpoints + 1) for k in range(checkpoints)]
    bullet_given = False
    # Stars spread over the level: one is due at each of these points (more may come by chance).
    next_star = [length * (k + 1) // (stars_wanted + 1) for k in range(stars_wanted)]
    while width < length - 8:
        if next_flag and width >= next_flag[0]:
            next_flag.pop(0)
            pieces.append(flag(rnd))
        else:
            kind = rnd.choices(pool, [weights[k] for k in pool])[0]
            if next_star and width >= next_star[0]:
                next_star.pop(0)
                if stars < stars_wanted:
                    kind = "star" if rnd.random() < 0.75 else "tower"
            if kind == "star" and stars >= stars_wanted:
                kind = "flat"
            if kind == "tower" and stars >= stars_wanted:
                kind = "hidden"
            if kind == "gap":
                p = gap(rnd, rnd.randint(2, min(5, 2 + int(d / 2))))
            elif kind == "enemy":
                p = enemy(rnd, rnd.randint(3, 5), bullet=not bullet_given)
                bullet_given = True
            elif kind == "hidden":
                p = hidden(rnd)
            elif kind == "star":
                p = star_ledge(rnd, back=rnd.random() < 0.5)
                stars += 1
            elif kind == "spikes":
                p = spikes(rnd, rnd.randint(2, min(7, 3 + int(d / 2))))
            elif kind == "tower":
                p = tower(rnd, rnd.randint(2, 3))
                stars += 1
            elif kind == "lake":
                p = lake(rnd, rnd.randint(10, min(18, 10 + int(d))), bird=rnd.random() < 0.8)
            elif kind == "ceiling":
                p = ceiling(rnd, rnd.randint(8, 12))
            elif kind == "hop":
                p = hop_bird(rnd)
            else:
                p = flat(rnd, rnd.randint(5, 10))
            pieces.append(p)
            pieces.append(flat(rnd, rnd.randint(2, 4), coins=False))
        width = sum(p[0].w for p in pieces)
    while stars < stars_wanted:
        pieces.append(star_ledge(rnd, back=rnd.random() < 0.5))
        pieces.append(flat(rnd, 3, coins=False))
        stars += 1
    pieces.append(end_piece(rnd))

    rows = [""] * H
    route = []
    x = 0
    for block, r in pieces:
        for c, rr in r:
            route.append("%d,%d" % (x + c, rr))
        rows = [a + b for a, b in zip(rows, block.rows())]
        x += block.w
    route.append("%d,%d" % (x - 3, WALK))
    # The clock: about 0.75 s a tile in a world's first level, down to 0.5 s in the last ones.
    per_tile = 0.75 - 0.25 * (level - 1) / (last - 1) - 0.02 * (world - 1)
    duration = int(round(x * per_tile / 5.0)) * 5
    name = "%s %s" % (NAMES[world][(level - 1) % len(NAMES[world])], KINDS[(level * 3 + world) % len(KINDS)])
    return rows, msgs, duration, route, name
