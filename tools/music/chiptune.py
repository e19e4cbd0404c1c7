#!/usr/bin/env python3
"""Renders a score (the text format described at the top of res/music/soli.score) to a 16-bit stereo
WAV file with square, triangle and noise voices, the way an 8-bit sound chip would play it.

    chiptune.py SCORE OUT.wav
    chiptune.py --effect SCORE OUT.wav

A looped score is rendered as a ring: the song is exactly a whole number of samples long, and the
release tails that run past the end are mixed into the beginning, so the last bar flows into the first
without a click. With --effect the score is a sound effect: rendered in mono to the end of its last
release tail, brought to the effects' common loudness (EFFECT_LOUDNESS_DB, measured as `loudness`
says) with its peak at most EFFECT_PEAK_DB, and faded over its first and last milliseconds so that
it starts and ends on silence. Python standard library only, so the build needs nothing but python3.
"""
import array
import math
import re
import sys
import wave

NOTE_STEPS = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}
WAVEFORMS = ("square", "triangle", "noise")
DRUMS = ("k", "s", "h", "o")
VOICE_DEFAULTS = {
    "volume": 0.3, "pan": 0.0, "duty": 0.5, "attack": 0.004, "decay": 0.08, "sustain": 0.7,
    "release": 0.04, "gate": 0.9, "vibrato": 0.0, "detune": 0.0, "slide": 0.0,
}
# Sound effects: one loudness for all (the RMS of their loudest 50 ms), a peak a decibel under full
# scale, and ramps at both ends short enough to keep the attack crisp and long enough to never click.
EFFECT_LOUDNESS_DB = -15.0
EFFECT_PEAK_DB = -1.0
EFFECT_WINDOW_S = 0.05
EFFECT_RAMP_S = 0.002


class ScoreError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")


class Voice:
    def __init__(self, name, waveform, params):
        self.name = name
        self.waveform = waveform
        self.__dict__.update(params)


class Note:
    """One event of a voice: a pitch (MIDI number), a drum kind, or a rest (None), at a beat."""
    def __init__(self, start, length, pitch=None, drum=None):
        self.start, self.length, self.pitch, self.drum = start, length, pitch, drum


class Score:
    def __init__(self):
        self.tempo = 120.0
        self.meter = (4, 4)  # (0, 4) with "meter free": no bar lines are checked
        self.rate = 44100
        self.loop = False
        self.voices = {}
        self.sections = {}
        self.song = []


def parse_length(text, fail):
    """'8' is an eighth, '4.' a dotted quarter; the result is in beats (quarter notes)."""
    m = re.fullmatch(r"(1|2|4|8|16|32)(\.?)", text)
    if not m:
        fail(f"bad length '{text}' (1, 2, 4, 8, 16 or 32, optionally dotted)")
    beats = 4.0 / int(m.group(1))
    return beats * 1.5 if m.group(2) else beats


def parse_score(path):
    score = Score()
    section = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, raw in enumerate(lines, 1):
        def fail(message, number=number):
            raise ScoreError(path, number, message)
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if word == "tempo":
            try:
                score.tempo = float(rest)
            except ValueError:
                fail(f"bad tempo '{rest}'")
            if not 20 <= score.tempo <= 1000:  # effects count in quick beats
                fail("tempo must be 20 to 1000 beats a minute")
        elif word == "meter":
            m = re.fullmatch(r"(\d+)/(4)", rest)
            if rest == "free":
                score.meter = (0, 4)
            elif not m:
                fail("meter must be N/4 or free")
            else:
                score.meter = (int(m.group(1)), 4)
        elif word == "rate":
            if not rest.isdigit() or not 8000 <= int(rest) <= 96000:
                fail("rate must be 8000 to 96000")
            score.rate = int(rest)
        elif word == "loop":
            score.loop = True
        elif word == "voice":
            parts = rest.split()
            if len(parts) < 2 or parts[1] not in WAVEFORMS:
                fail("voice NAME square|triangle|noise [key=value ...]")
            params = dict(VOICE_DEFAULTS)
            for item in parts[2:]:
                key, eq, value = item.partition("=")
                if not eq or key not in params:
                    fail(f"unknown voice setting '{item}'")
                try:
                    params[key] = float(value)
                except ValueError:
                    fail(f"bad number in '{item}'")
            score.voices[parts[0]] = Voice(parts[0], parts[1], params)
        elif word == "section":
            if not rest or " " in rest:
                fail("section NAME")
            if rest in score.sections:
                fail(f"section {rest} defined twice")
            section = score.sections[rest] = {"line": number, "voices": {}}
        elif word == "song":
            score.song = rest.split()
            for name in score.song:
                if name not in score.sections:
                    fail(f"unknown section '{name}'")
            section = None
        elif word.endswith(":"):
            if section is None:
                fail("notes outside a section")
            name = word[:-1]
            voice = score.voices.get(name)
            if voice is None:
                fail(f"unknown voice '{name}'")
            notes = section["voices"].setdefault(name, [])
            parse_notes(voice, rest, notes, score.meter[0], fail)
        else:
            fail(f"unknown line '{word}'")
    if not score.song:
        raise ScoreError(path, len(lines), "no song line")
    bar = float(score.meter[0] or 4)
    for name, sec in score.sections.items():
        lengths = {v: notes_end(notes) for v, notes in sec["voices"].items()}
        if len(set(lengths.values())) > 1:
            raise ScoreError(path, sec["line"], f"the voices of section {name} differ in length: "
                             + ", ".join(f"{v} {b:g} beats" for v, b in sorted(lengths.items())))
        sec["beats"] = next(iter(lengths.values()), bar)
    return score


def notes_end(notes):
    return notes[-1].start + notes[-1].length if notes else 0.0


def parse_notes(voice, text, notes, beats_per_bar, fail):
    """Appends the notes of one line; '|' marks a bar line, and every bar must be full (with a meter;
    a free one has no bars)."""
    position = notes_end(notes)
    bar_start = position
    length = 1.0
    for token in text.split():
        if token == "|":
            if beats_per_bar and abs(position - bar_start - beats_per_bar) > 1e-9:
                fail(f"bar of {position - bar_start:g} beats in voice {voice.name}, the meter has {beats_per_bar}")
            bar_start = position
            continue
        symbol, colon, len_text = token.partition(":")
        if colon:
            length = parse_length(len_text, fail)
        symbol = symbol.lower()
        if symbol == "r":
            notes.append(Note(position, length))
        elif symbol == "-":
            if not notes or (notes[-1].pitch is None and notes[-1].drum is None):
                fail("'-' holds a note, but there is none before it")
            notes[-1].length += length
        elif voice.waveform == "noise":
            if symbol not in DRUMS:
                fail(f"noise voice {voice.name} plays k, s, h or o, not '{symbol}'")
            notes.append(Note(position, length, drum=symbol))
        else:
            m = re.fullmatch(r"([a-g])([#b]?)(\d)", symbol)
            if not m:
                fail(f"bad note '{token}' (for example c5:8, f#4:4., bb3)")
            pitch = 12 * (int(m.group(3)) + 1) + NOTE_STEPS[m.group(1)]
            pitch += {"#": 1, "b": -1, "": 0}[m.group(2)]
            notes.append(Note(position, length, pitch=pitch))
        position += length
    if beats_per_bar and abs(position - bar_start) > 1e-9 and abs(position - bar_start - beats_per_bar) > 1e-9:
        fail(f"bar of {position - bar_start:g} beats in voice {voice.name}, the meter has {beats_per_bar}")


class Lfsr:
    """The noise channel of a sound chip: a 15-bit shift register; 'short' mode gives metallic hats."""
    def __init__(self):
        self.state = 1

    def step(self, short):
        bit = (self.state ^ (self.state >> (6 if short else 1))) & 1
        self.state = (self.state >> 1) | (bit << 14)
        return 1.0 if self.state & 1 else -1.0


def envelope(t, gate, v):
    """ADSR level at t seconds into a note held for `gate` seconds; 0 once released and faded."""
    if t < v.attack:
        level = t / v.attack
    elif t < v.attack + v.decay:
        level = 1.0 - (1.0 - v.sustain) * (t - v.attack) / v.decay
    else:
        level = v.sustain
    if t >= gate:
        held = envelope(gate, gate + 1.0, v) if gate > 0 else 0.0
        fade = 1.0 - (t - gate) / v.release if v.release > 0 else 0.0
        return held * fade if fade > 0 else 0.0
    return level


def render_tone(v, pitch, gate, rate):
    """Samples of one pitched note, its release tail included."""
    freq = 440.0 * 2 ** ((pitch - 69) / 12.0) * (1 + v.detune)
    total = int((gate + v.release) * rate) + 1
    out = [0.0] * total
    phase = 0.0
    for i in range(total):
        t = i / rate
        f = freq
        if v.slide:  # a glide of `slide` semitones over the held part of the note, then held there
            f *= 2 ** (v.slide * min(t / gate, 1.0) / 12.0) if gate > 0 else 1.0
        if v.vibrato and t > 0.18:  # a singer's vibrato comes in after the onset
            f *= 1 + v.vibrato * 0.012 * math.sin(2 * math.pi * 5.5 * t)
        dt = f / rate
        phase += dt
        if phase >= 1.0:
            phase -= 1.0
        if v.waveform == "square":
            # polyBLEP on both edges keeps the high notes from aliasing into hiss
            s = 1.0 if phase < v.duty else -1.0
            s += blep(phase, dt)
            p2 = phase - v.duty
            if p2 < 0:
                p2 += 1.0
            s -= blep(p2, dt)
            s -= 2.0 * v.duty - 1.0  # a narrow pulse is lopsided: centre it so notes start no thump
        else:
            s = 4.0 * abs(phase - 0.5) - 1.0
        out[i] = s * envelope(t, gate, v)
    return out


def blep(t, dt):
    if t < dt:
        t /= dt
        return t + t - t * t - 1.0
    if t > 1.0 - dt:
        t = (t - 1.0) / dt
        return t * t + t + t + 1.0
    return 0.0


def render_drum(kind, rate, lfsr):
    """A kick is a falling triangle thump, a snare noise over a tone, hats short bright noise."""
    seconds = {"k": 0.16, "s": 0.14, "h": 0.05, "o": 0.22}[kind]
    total = int(seconds * rate)
    out = [0.0] * total
    phase = 0.0
    hold = 0.0
    period = {"k": 40, "s": 2, "h": 1, "o": 1}[kind]
    for i in range(total):
        t = i / rate
        decay = math.exp(-t / (seconds / 4.0))
        if i % period == 0:
            hold = lfsr.step(short=kind in "ho")
        if kind == "k":
            f = 160.0 * math.exp(-t * 28.0) + 45.0
            phase = (phase + f / rate) % 1.0
            s = (4.0 * abs(phase - 0.5) - 1.0) * 1.2 + hold * 0.15 * math.exp(-t * 80)
        elif kind == "s":
            phase = (phase + 190.0 / rate) % 1.0
            s = hold * 0.8 + (4.0 * abs(phase - 0.5) - 1.0) * 0.4 * math.exp(-t * 30)
        else:
            s = hold * 0.5
        out[i] = s * decay
    return out


def rendered_notes(score):
    """Every sounding note of the song in order: (voice, first sample, samples). Tones of the same
    voice, pitch and length are rendered once."""
    seconds_per_beat = 60.0 / score.tempo
    samples_per_beat = score.rate * seconds_per_beat
    lfsr = Lfsr()
    cache = {}
    offset = 0.0
    for name in score.song:
        section = score.sections[name]
        for vname, notes in section["voices"].items():
            v = score.voices[vname]
            for n in notes:
                if n.pitch is None and n.drum is None:
                    continue
                start = int(round((offset + n.start) * samples_per_beat))
                if n.drum:
                    samples = render_drum(n.drum, score.rate, lfsr)
                else:
                    gate = n.length * seconds_per_beat * v.gate
                    key = (vname, n.pitch, round(gate * score.rate))
                    if key not in cache:
                        cache[key] = render_tone(v, n.pitch, gate, score.rate)
                    samples = cache[key]
                yield v, start, samples
        offset += section["beats"]


def render(score):
    samples_per_beat = score.rate * 60.0 / score.tempo
    total_beats = sum(score.sections[name]["beats"] for name in score.song)
    total = int(round(total_beats * samples_per_beat))
    left = [0.0] * total
    right = [0.0] * total
    for v, start, samples in rendered_notes(score):
        gain_l = v.volume * math.sqrt((1 - v.pan) / 2)
        gain_r = v.volume * math.sqrt((1 + v.pan) / 2)
        for i, s in enumerate(samples):
            j = start + i
            if j >= total:
                if not score.loop:
                    break
                j %= total  # the tail rings on over the beginning of the next time round
            left[j] += s * gain_l
            right[j] += s * gain_r
    peak = max(max(map(abs, left), default=0.0), max(map(abs, right), default=0.0))
    scale = 0.89 / peak if peak > 0 else 0.0
    return total, left, right, scale


def render_effect(score):
    """Mono samples of a sound effect, every release tail included, not yet normalised."""
    out = []
    for v, start, samples in rendered_notes(score):
        if len(out) < start + len(samples):
            out.extend([0.0] * (start + len(samples) - len(out)))
        for i, s in enumerate(samples):
            out[start + i] += s * v.volume
    while out and abs(out[-1]) < 1e-6:
        out.pop()
    return out


def loudness(samples, rate):
    """The RMS of the loudest EFFECT_WINDOW_S of the sound (all of it when shorter), in dBFS: a short
    sound is heard by its strongest moment, whatever silence or tail follows it."""
    window = max(1, min(len(samples), int(EFFECT_WINDOW_S * rate)))
    hop = max(1, window // 10)
    best = 0.0
    energy = [0.0]
    for s in samples:
        energy.append(energy[-1] + s * s)
    for start in range(0, len(samples) - window + 1, hop):
        best = max(best, (energy[start + window] - energy[start]) / window)
    return 10 * math.log10(best) if best > 0 else -math.inf


def peak_db(samples):
    p = max(map(abs, samples), default=0.0)
    return 20 * math.log10(p) if p > 0 else -math.inf


def finish_effect(samples, rate):
    """Brings a rendered effect to the common loudness and fades its ends. Returns (samples, error)."""
    if not samples:
        return samples, "the effect is silent"
    ramp = max(1, int(EFFECT_RAMP_S * rate))
    n = len(samples)
    for i in range(min(ramp, n)):
        g = 0.5 - 0.5 * math.cos(math.pi * i / ramp)  # raised cosine: no corner where it starts
        samples[i] *= g
        samples[n - 1 - i] *= g
    samples[0] = samples[-1] = 0.0
    gain = 10 ** ((EFFECT_LOUDNESS_DB - loudness(samples, rate)) / 20)
    samples = [s * gain for s in samples]
    if peak_db(samples) > EFFECT_PEAK_DB:
        return samples, (f"peaks at {peak_db(samples):.2f} dBFS at {EFFECT_LOUDNESS_DB:g} dB loudness "
                         f"(at most {EFFECT_PEAK_DB:g}): make it less spiky")
    return samples, None


def write_pcm(path, rate, channels, data):
    """Writes 16-bit samples (an array of "h", channels interleaved) as a WAV file."""
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def write_mono_wav(path, rate, samples):
    write_pcm(path, rate, 1, array.array("h", (int(round(s * 32767)) for s in samples)))


def write_wav(path, rate, left, right, scale):
    data = array.array("h", [0]) * (2 * len(left))
    for i, (l, r) in enumerate(zip(left, right)):
        data[2 * i] = int(round(l * scale * 32767))
        data[2 * i + 1] = int(round(r * scale * 32767))
    write_pcm(path, rate, 2, data)


def main(argv):
    effect = len(argv) == 4 and argv[1] == "--effect"
    if effect:
        argv = argv[:1] + argv[2:]
    if len(argv) != 3:
        print("usage: chiptune.py [--effect] SCORE OUT.wav", file=sys.stderr)
        return 2
    try:
        score = parse_score(argv[1])
    except ScoreError as e:
        print(f"chiptune: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"chiptune: cannot read {argv[1]}: {e.strerror}", file=sys.stderr)
        return 1
    if effect:
        samples, error = finish_effect(render_effect(score), score.rate)
        if error:
            print(f"chiptune: {argv[1]}: {error}", file=sys.stderr)
            return 1
        write_mono_wav(argv[2], score.rate, samples)
        print(f"chiptune: {argv[2]}: {len(samples)} samples, {len(samples) / score.rate:.3f} s, "
              f"loudness {loudness(samples, score.rate):.2f} dB, peak {peak_db(samples):.2f} dBFS")
        return 0
    total, left, right, scale = render(score)
    write_wav(argv[2], score.rate, left, right, scale)
    print(f"chiptune: {argv[2]}: {total} samples, {total / score.rate:.3f} s{', looped' if score.loop else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
