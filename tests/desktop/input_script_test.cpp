/*
 * Checks the text format that drives scripted input: frame-stamped lines for touches, keys, typed
 * text and app events such as back, background or quit. The parser takes the text and a name for
 * it, and its result holds either events in frame order or one error message that begins with that
 * name. Neighbouring touch lines of the same frame and kind are gathered into one event, so the
 * tests look closely at where one event ends and the next begins. A player then hands the parsed
 * events out as the frames go by.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/desktop/InputScript.h"

using desktop::parseInputScript;
using Kind = desktop::ScriptEvent::Kind;

TEST(InputScript, LinesBecomeEventsAndTouchesOfOneFrameAndKindJoin) {
    const auto s = parseInputScript(
        "# two fingers down together, one lifted later\n"
        "\n"
        "3 down 0 100 200\n"
        "  # a comment between them does not split the event\n"
        "3 down 1 300.5 400   # trailing comment\n"
        "3 move 0 110 200\n"
        "3 down 2 5 5\n"
        "4 up 1 300 400\n"
        "4 up 0 110 200\r\n"
        "9 back\n"
        "9 background\n"
        "12 foreground\n"
        "12 cancel 2 5 5\n"
        "20 quit",
        "t.txt");
    ASSERT_TRUE(s.ok()) << s.error;
    // The fourteen lines give nine events: down with two touches, move, down, up with two touches,
    // back, background, foreground, cancel and quit. The sizes are checked with ASSERT because the
    // indexing below would run past the end after a wrong count.
    ASSERT_EQ(s.events.size(), 9u);
    const auto& first = s.events[0];
    EXPECT_EQ(first.frame, 3);
    EXPECT_EQ(first.kind, Kind::Down);
    EXPECT_EQ(first.line, 3);
    ASSERT_EQ(first.touches.size(), 2u);
    EXPECT_EQ(first.touches[1].id, 1);
    EXPECT_FLOAT_EQ(first.touches[1].x, 300.5f);
    EXPECT_FLOAT_EQ(first.touches[1].y, 400.0f);
    // A different kind in between starts a new event, even in the same frame.
    EXPECT_EQ(s.events[1].kind, Kind::Move);
    EXPECT_EQ(s.events[2].kind, Kind::Down);
    EXPECT_EQ(s.events[2].touches.size(), 1u);
    EXPECT_EQ(s.events[3].kind, Kind::Up);
    // The second up line ends in a carriage return and a newline and still joins the first, so
    // scripts with such line ends parse alike.
    EXPECT_EQ(s.events[3].touches.size(), 2u);
    const Kind rest[] = {Kind::Back, Kind::Background, Kind::Foreground, Kind::Cancel, Kind::Quit};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s.events[4 + i].kind, rest[i]) << i;
    // The quit line has no newline after it; the last line counts all the same.
    EXPECT_EQ(s.events.back().frame, 20);
}

TEST(InputScript, KeyLinesTakeSdlKeyNames) {
    struct Case {
        std::string line;
        Kind kind;
        int32_t key;
    };
    // SDL names the letter keys in upper case while their key codes are the lower-case ones, so X
    // and x both give SDLK_x. Several spaces inside a name count as one.
    const Case cases[] = {
        {"1 key down Left", Kind::KeyDown, SDLK_LEFT},
        {"1 key up Right", Kind::KeyUp, SDLK_RIGHT},
        {"1 key down Up", Kind::KeyDown, SDLK_UP},
        {"2 key down Space   # jump", Kind::KeyDown, SDLK_SPACE},
        {"2 key down X", Kind::KeyDown, SDLK_x},
        {"2 key up x", Kind::KeyUp, SDLK_x},
        {"2 key down A", Kind::KeyDown, SDLK_a},
        {"2 key down P", Kind::KeyDown, SDLK_p},
        // Names with a space in them take the rest of the line.
        {"3 key down Left Ctrl", Kind::KeyDown, SDLK_LCTRL},
        {"3 key up   Right   Ctrl", Kind::KeyUp, SDLK_RCTRL},
        {"4 key up Escape", Kind::KeyUp, SDLK_ESCAPE},
        {"4 key up Backspace", Kind::KeyUp, SDLK_BACKSPACE},
        // A key the game has no use for is still a key.
        {"4 key down F1", Kind::KeyDown, SDLK_F1},
    };
    for (const Case& c : cases) {
        const auto s = parseInputScript(c.line, "k.txt");
        ASSERT_TRUE(s.ok()) << c.line << ": " << s.error;
        ASSERT_EQ(s.events.size(), 1u) << c.line;
        EXPECT_EQ(s.events[0].kind, c.kind) << c.line;
        EXPECT_EQ(s.events[0].key, c.key) << c.line;
    }
    // Typed text: one word, %XX for what cannot stand in it.
    const auto typed = parseInputScript("5 text Ann%20Marie%23%25\n6 text é\n", "k.txt");
    ASSERT_TRUE(typed.ok()) << typed.error;
    ASSERT_EQ(typed.events.size(), 2u);
    EXPECT_EQ(typed.events[0].kind, Kind::Text);
    // A plain space would make a second word, which is an error, so it is written %20; %23 and %25
    // stand for # and %.
    EXPECT_EQ(typed.events[0].text, "Ann Marie#%");
    EXPECT_EQ(typed.events[1].text, "é");
    // The encoder goes the other way, with upper-case hex digits. It also escapes control
    // characters: the newline becomes %0A and the delete character %7F.
    EXPECT_EQ(desktop::encodeScriptText("a b\n#%\x7f"), "a%20b%0A%23%25%7F");

    // A key line between two touch lines of one frame keeps them apart.
    const auto split = parseInputScript("3 down 0 1 1\n3 key down X\n3 down 1 2 2\n", "k.txt");
    ASSERT_TRUE(split.ok()) << split.error;
    // Without the key line the two downs would be one event with two touches; here the result is
    // down, key down, down.
    EXPECT_EQ(split.events.size(), 3u);
}

TEST(InputScript, EmptyScriptIsGood) {
    const auto s = parseInputScript("\n# nothing\n\n", "e.txt");
    // Success shows in ok() alone, since an empty event list is also what a failed parse leaves.
    EXPECT_TRUE(s.ok());
    EXPECT_TRUE(s.events.empty());
}

TEST(InputScript, MalformedLinesNameFileAndLine) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"x back", "s.txt:1: frame 'x' is not a whole number of at least 1"},
        {"0 back", "s.txt:1: frame '0'"},
        {"-2 back", "s.txt:1: frame '-2'"},
        {"5 back\n\n4 back", "s.txt:3: frame 4 comes before frame 5"},
        {"5", "s.txt:1: an event name is missing"},
        {"1 jump", "s.txt:1: unknown event 'jump'"},
        {"1 DOWN 0 1 2", "s.txt:1: unknown event 'DOWN'"},
        {"1 down 0 1", "s.txt:1: down needs ID X Y, got 2 arguments"},
        {"1 up 0 1 2 3", "s.txt:1: up needs ID X Y, got 4 arguments"},
        {"1 move a 1 2", "s.txt:1: touch id 'a'"},
        {"1 move -1 1 2", "s.txt:1: touch id '-1'"},
        {"1 cancel 0 1x 2", "s.txt:1: x '1x' is not a number"},
        {"1 cancel 0 1 inf", "s.txt:1: y 'inf' is not a number"},
        {"1 back now", "s.txt:1: back takes no arguments"},
        {"1 quit 1", "s.txt:1: quit takes no arguments"},
        {"2 down 0 1 1\n2 down 0 5 5", "s.txt:2: touch 0 appears twice in one down event (line 1)"},
        {"2 down 3 1 1\n2 down 0 1 1\n2 down 7 1 1\n2 down 0 5 5",
         "s.txt:4: touch 0 appears twice in one down event (line 1)"},
        {"2 down 0 1 1\n2 up 0 1 1\n2 up 0 1 1", "s.txt:3: touch 0 appears twice in one up event (line 2)"},
        {"1 key", "s.txt:1: key needs down or up and a key name"},
        {"1 key Left", "s.txt:1: key needs down or up and a key name"},
        {"1 key press X", "s.txt:1: key needs down or up"},
        {"1 key down", "s.txt:1: key down needs a key name"},
        {"1 key up Bogus", "s.txt:1: unknown key 'Bogus' (SDL's key names: Left, Right, Up"},
        {"1 key down Left Bogus", "s.txt:1: unknown key 'Left Bogus'"},
        {"1 text", "s.txt:1: text needs one word of typed text"},
        {"1 text two words", "s.txt:1: text needs one word of typed text"},
        {"1 text 100%", "s.txt:1: text '100%': a % is not followed by two hex digits"},
        {"1 text %2", "s.txt:1: text '%2'"},
        {"1 text %zz", "s.txt:1: text '%zz'"},
    };
    for (const Case& c : cases) {
        const auto s = parseInputScript(c.text, "s.txt");
        EXPECT_FALSE(s.ok()) << c.text;
        // Good lines before the bad one are dropped too, such as the frame 5 event in the case
        // that goes back to frame 4.
        EXPECT_TRUE(s.events.empty());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the expected text may stop short of the full message.
        EXPECT_EQ(s.error.rfind(c.expected, 0), 0u) << "for " << c.text << " got: " << s.error;
    }
}

TEST(InputScript, UnreadableFileIsNamed) {
    const auto s = desktop::loadInputScript("/nonexistent/script.txt");
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.error.rfind("/nonexistent/script.txt: cannot read the input script", 0), 0u) << s.error;
    // A folder opens like a file but holds no script.
    const auto folder = desktop::loadInputScript("/tmp");
    EXPECT_EQ(folder.error, "/tmp: cannot read the input script: not a file");
    // A script over the limit is refused from its size, whatever it holds.
    char name[] = "/tmp/pemko-script-XXXXXX";
    // mkstemp writes the chosen name over the X's, which is why the name is a writable array and
    // can be used as the path afterwards.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    // One byte over the limit is the smallest size that must be refused; ftruncate sets it without
    // writing any data.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(desktop::kMaxInputScriptBytes) + 1), 0);
    ::close(fd);
    EXPECT_EQ(desktop::loadInputScript(name).error,
              std::string(name) + ": cannot read the input script: larger than 4 MiB");
    ::unlink(name);
}

TEST(InputScript, PlayerHandsOutEachFrameOnce) {
    const auto s = parseInputScript("2 back\n2 quit\n5 back\n", "p.txt");
    ASSERT_TRUE(s.ok());
    desktop::ScriptPlayer player(s.events);
    EXPECT_TRUE(player.take(1).empty());
    EXPECT_EQ(player.take(2).size(), 2u);
    // Asking again for frame 2 gives nothing, because the first call used its events up.
    EXPECT_TRUE(player.take(2).empty());
    // The event of frame 5 is still waiting, so the player is finished only after that one is
    // taken.
    EXPECT_FALSE(player.finished());
    EXPECT_TRUE(player.take(4).empty());
    EXPECT_EQ(player.take(5).size(), 1u);
    EXPECT_TRUE(player.finished());
}
