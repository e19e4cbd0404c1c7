/*
 * Drives the on-screen control pad with scripted touches and key presses, then checks the actions
 * it posts, the buttons it lights, its flags and its log. In the first fixture a table of cases
 * goes through runCases, which gives each case a new pad and feeds its steps one at a time to
 * apply, then compares the recorder's output and the button opacities. Steps of one case share the
 * pad's state, so their order matters. The second fixture uses the pad that belongs to a real
 * level, where the jump and pause rules also depend on the level's own fields.
 */
#include <functional>
#include <map>
#include <sstream>

#include "engine/scene/Menu.h"
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "tests/game/GameTestSupport.h"

namespace {

using engine::KeyCode;
using engine::TouchPhase;
using engine::Vec2;

// One input event and what must follow it: the actions posted (space-separated) and which buttons
// show full opacity afterwards (letters L R J S).
struct Step {
    const char* input;
    const char* posts;
    const char* pressed;
};

// A scenario played on one pad from its first step to its last. The bullets and paused values are
// written to the shared game data before the first step and are not reset between steps.
struct Case {
    const char* name;
    int bullets;
    bool paused;
    std::vector<Step> steps;
};

class HudLayerTest : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        hud = HudLayer::create();
        ASSERT_NE(hud, nullptr);
        scene->addChild(hud);
    }

    // Letters other than L, R and J give the shoot button, so an unknown letter in a script does
    // not fail here.
    engine::MenuItemImage* button(char letter) const {
        switch (letter) {
            case 'L':
                return hud->leftButton;
            case 'R':
                return hud->rightButton;
            case 'J':
                return hud->jumpButton;
            default:
                return hud->shootButton;
        }
    }
    // A named point in engine coordinates: a button's centre (L R J S), a point inside the shoot
    // button off its centre (Sin), the jump button's left edge (Jedge), or no button at all (off).
    Vec2 point(const std::string& name) const {
        // The buttons are centred at height 150 and reach 120 units up at most, to 270, so a point
        // at height 600 is clear of them.
        if (name == "off") return Vec2(640, 600);
        // The shoot button is 240 units wide and high around (860, 150), so this point is (920,
        // 100), well inside it. Moving between it and the centre tests a finger that moves without
        // leaving the button.
        if (name == "Sin") return button('S')->getPosition() + Vec2(60, -50);
        if (name == "Jedge") {
            auto* jump = button('J');
            // Gives 1107 - 120 = 987 at height 150. The hit test is strict, so this point counts
            // as a miss.
            return jump->getPosition() - Vec2(jump->getContentSize().width / 2, 0);
        }
        // Only the first letter is read here, which is why the longer names have to be handled
        // above; "Sin" would otherwise mean the plain centre of S.
        return button(name[0])->getPosition();
    }
    static KeyCode key(const std::string& name) {
        static const std::map<std::string, KeyCode> keys = {
            {"Left", KeyCode::KEY_LEFT_ARROW},
            {"Right", KeyCode::KEY_RIGHT_ARROW},
            {"Up", KeyCode::KEY_UP_ARROW},
            {"Space", KeyCode::KEY_SPACE},
            {"A", KeyCode::KEY_A},
            {"D", KeyCode::KEY_D},
            {"W", KeyCode::KEY_W},
            {"X", KeyCode::KEY_X},
            {"Ctrl", KeyCode::KEY_CTRL},
            {"Down", KeyCode::KEY_DOWN_ARROW},
            {"Back", KeyCode::KEY_BACK},
        };
        // An unknown key name throws std::out_of_range instead of quietly pressing nothing.
        return keys.at(name);
    }

    // "began 0@L 1@J", "moved 0@off", "ended 1@J", "cancelled 0@L", "press Left", "release Space".
    void apply(const std::string& input) {
        // The first word is the verb. Key verbs take one key name and return early, while touch
        // verbs take any number of finger@point pairs that share one phase.
        std::istringstream in(input);
        std::string verb;
        in >> verb;
        engine::Director* director = engine::Director::getInstance();
        if (verb == "press" || verb == "release") {
            std::string name;
            in >> name;
            if (verb == "press")
                director->dispatchKeyPressed(key(name));
            else
                director->dispatchKeyReleased(key(name));
            return;
        }
        static const std::map<std::string, TouchPhase> phases = {{"began", TouchPhase::BEGAN},
                                                                 {"moved", TouchPhase::MOVED},
                                                                 {"ended", TouchPhase::ENDED},
                                                                 {"cancelled", TouchPhase::CANCELLED}};
        std::vector<engine::TouchPoint> touches;
        std::string finger;
        // Touches are dispatched with y counted down from the top of the window, while point()
        // counts up from the bottom. A centre 150 units up is therefore sent as winH - 150.
        const float winH = director->getWinSize().height;
        while (in >> finger) {
            // For "1@J" the part before the sign becomes touch id 1 and the part after it the
            // point name J. Reusing an id in later steps is what makes them the same finger.
            size_t at = finger.find('@');
            Vec2 p = point(finger.substr(at + 1));
            touches.push_back({std::stoi(finger.substr(0, at)), p.x, winH - p.y});
        }
        // The touches go out in a single call, so "began 0@R 1@J" tests two fingers landing in one
        // event, which two separate calls would not.
        director->dispatchTouches(phases.at(verb), touches);
    }
    // Builds the letters in the fixed order L R J S, so the expected strings in the tables must
    // follow it: "LJ" can match, "JL" cannot. An opacity other than 210 (at rest) or 255 (lit)
    // fails the test; EXPECT is used because the fatal ASSERT macros need a function that returns
    // void.
    std::string pressed() const {
        std::string letters;
        for (char c : std::string("LRJS")) {
            uint8_t opacity = button(c)->getOpacity();
            EXPECT_TRUE(opacity == 210 || opacity == 255) << c << " " << int(opacity);
            if (opacity == 255) letters += c;
        }
        return letters;
    }
    // The two traces put the case name and the step's input into each failure message, which is
    // how a failing table row is found.
    void runCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SetUpFresh();
            data->bullets = c.bullets;
            data->bPaused = c.paused;
            for (const Step& step : c.steps) {
                SCOPED_TRACE(step.input);
                apply(step.input);
                // take() hands over what was posted since the previous take, so each step is
                // compared with its own posts alone.
                EXPECT_EQ(recorder->take(), step.posts);
                EXPECT_EQ(pressed(), step.pressed);
            }
        }
    }
    // A new pad for the next case, as a new level would have.
    void SetUpFresh() {
        // Without this the old pad would stay in the scene beside the new one.
        if (hud) hud->removeFromParent();
        hud = HudLayer::create();
        scene->addChild(hud);
        // Drops whatever was posted during the change of pads, so it is not counted against the
        // first step.
        recorder->take();
    }

    // The scene holds the pad as a child and the fixture does not delete it. SetUpFresh replaces
    // the pointer, so a copy taken before that call must not be used afterwards.
    HudLayer* hud = nullptr;
};

TEST_F(HudLayerTest, ButtonsArePicturesAtTheirPlacesSeeThroughAndDisabled) {
    // The corners in the table count y downwards: 530 + 120 and 540 + 110 both give 650, which is
    // 150 up from the bottom of an 800-unit height. Across, 740 + 120 gives 860 and 225 + 110
    // gives 335.
    struct {
        engine::MenuItemImage* button;
        Vec2 centre;
    } expected[] = {
        // top-left corners (740, 530), (987, 530), (0, 540), (225, 540) of 240- and 220-unit pictures
        {hud->shootButton, Vec2(860, 150)},
        {hud->jumpButton, Vec2(1107, 150)},
        {hud->leftButton, Vec2(110, 150)},
        {hud->rightButton, Vec2(335, 150)},
    };
    for (const auto& e : expected) {
        ASSERT_NE(e.button, nullptr);
        EXPECT_EQ(e.button->getPosition(), e.centre);
        EXPECT_EQ(e.button->getOpacity(), 210);
        // The buttons light up and post actions in the touch tests although they are disabled, so
        // the pad does not rely on the menu items being clickable.
        EXPECT_FALSE(e.button->isEnabled());
        EXPECT_FLOAT_EQ(e.button->getScale(), 1.0f);
    }
    // The direction before any walk button has been touched.
    EXPECT_EQ(hud->lastDirection, -1);
    EXPECT_FALSE(hud->jumpLatch);
    EXPECT_FALSE(hud->shootLatch);
    EXPECT_FALSE(hud->touchHeld);
    EXPECT_TRUE(hud->isTouchEnabled());
}

TEST_F(HudLayerTest, IsHitIsStrictlyInside) {
    engine::MenuItemImage* jump = hud->jumpButton;  // 240 x 240 centred at (1107, 150)
    // The hit area runs from 987 to 1227 across and from 30 to 270 up, with the limits themselves
    // outside: 987.01 hits and 987 misses. Each of the four edges is probed, and one corner.
    struct {
        Vec2 p;
        bool hit;
    } cases[] = {
        {Vec2(1107, 150), true},     {Vec2(987.01f, 150), true}, {Vec2(987, 150), false},
        {Vec2(1227, 150), false},    {Vec2(1107, 270), false},   {Vec2(1107, 30), false},
        {Vec2(1107, 269.99f), true}, {Vec2(986, 150), false},    {Vec2(987, 30), false},
    };
    for (const auto& c : cases) EXPECT_EQ(HudLayer::isHit(jump, c.p), c.hit) << c.p.x << ", " << c.p.y;
    EXPECT_FALSE(HudLayer::isHit(nullptr, Vec2(1107, 150)));
}

// The pad's state machine, finger by finger.
TEST_F(HudLayerTest, TouchesPostTheControlActions) {
    // A button lights only when a finger lands on it; sliding onto another leaves the first lit,
    // and any lifted finger puts all lights out, even with other fingers resting. A direction is
    // posted when it changes, or again after a touch off the buttons: "moved 0@off" then "moved
    // 0@L" repeats "left". Lifting one finger while another rests on a walk button posts no
    // walkstop; the resting finger's direction is posted if it is not already the current one.
    // Lifting from jump or shoot posts nothing in play.
    runCases({
        {"walk and stop", 1, false, {{"began 0@L", "left", "L"}, {"ended 0@L", "walkstop", ""}}},
        {"a cancelled touch ends like a lifted one",
         1,
         false,
         {{"began 0@R", "right", "R"}, {"cancelled 0@R", "walkstop", ""}}},
        {"sliding from one walk button onto the other turns",
         1,
         false,
         {{"began 0@L", "left", "L"},
          {"moved 0@R", "right", "L"},
          {"moved 0@R", "", "L"},
          {"ended 0@R", "walkstop", ""}}},
        {"off the buttons and back onto the same one walks again",
         1,
         false,
         {{"began 0@L", "left", "L"},
          {"moved 0@off", "", "L"},
          {"moved 0@L", "left", "L"},
          {"ended 0@L", "walkstop", ""}}},
        {"a second finger on the resting walk button changes nothing",
         1,
         false,
         {{"began 0@L", "left", "L"},
          {"began 1@L", "", "L"},
          {"ended 1@L", "", ""},
          {"ended 0@L", "walkstop", ""}}},
        {"lifting one of two walk buttons walks the other way",
         1,
         false,
         {{"began 0@L", "left", "L"},
          {"began 1@R", "right", "LR"},
          {"ended 1@R", "left", ""},
          {"began 1@R", "right", "R"},
          {"ended 0@L", "", ""},
          {"moved 1@off", "", ""},
          {"ended 1@off", "walkstop", ""}}},
        {"a tap elsewhere while walking keeps the walk",
         1,
         false,
         {{"began 0@R", "right", "R"},
          {"began 1@off", "", "R"},
          {"ended 1@off", "right", ""},
          {"ended 0@R", "walkstop", ""}}},
        {"walking finger and a jump tap",
         1,
         false,
         {{"began 0@L", "left", "L"},
          {"began 1@J", "jumpa", "LJ"},
          {"ended 1@J", "", ""},
          {"ended 0@L", "walkstop", ""}}},
        {"two fingers landing in one event",
         1,
         false,
         {{"began 0@R 1@J", "right jumpa", "RJ"}, {"ended 0@R 1@J", "walkstop", ""}}},
        {"a jump is posted once per press",
         1,
         false,
         {{"began 0@J", "jumpa", "J"},
          {"moved 0@J", "", "J"},
          {"ended 0@J", "", ""},
          {"began 0@J", "jumpa", "J"},
          {"moved 0@off", "", "J"},
          {"moved 0@J", "jumpa", "J"},
          {"ended 0@J", "", ""}}},
        {"a shot is posted once per press",
         1,
         false,
         {{"began 0@S", "shoot", "S"},
          {"moved 0@Sin", "", "S"},
          {"moved 0@S", "", "S"},
          {"ended 0@S", "", ""},
          {"began 0@S", "shoot", "S"},
          {"moved 0@off", "", "S"},
          {"moved 0@S", "shoot", "S"},
          {"ended 0@off", "walkstop", ""}}},
        {"no bullets: the shoot button lights up but nothing is posted",
         0,
         false,
         {{"began 0@S", "", "S"}, {"moved 0@Sin", "", "S"}, {"ended 0@S", "", ""}}},
        {"sliding from jump onto shoot shoots",
         2,
         false,
         {{"began 0@J", "jumpa", "J"}, {"moved 0@S", "shoot", "J"}, {"ended 0@S", "", ""}}},
        {"the edge of a button is outside it",
         1,
         false,
         {{"began 0@Jedge", "", ""}, {"ended 0@Jedge", "walkstop", ""}}},
        {"a touch off every button only stops walking",
         1,
         false,
         {{"began 0@off", "", ""}, {"moved 0@off", "", ""}, {"ended 0@off", "walkstop", ""}}},
        {"paused: nothing but walkstop",
         1,
         true,
         {{"began 0@L 1@J", "", ""},
          {"moved 0@R 1@S", "", ""},
          {"ended 1@S", "", ""},  // a walk button is still held: the level takes it when play goes on
          {"began 2@S", "", ""},
          {"ended 0@R 2@S", "walkstop walkstop", ""}}},
    });
}

TEST_F(HudLayerTest, ATouchIsHeldFromAnyBeginningUntilAnyEnd) {
    apply("began 0@L");
    EXPECT_TRUE(hud->touchHeld);
    apply("began 1@J");
    apply("ended 1@J");
    EXPECT_FALSE(hud->touchHeld);  // the walking finger still rests, but the jump is no longer held
    // Moving a resting finger does not set the flag again; it takes a new touch or key press.
    apply("moved 0@L");
    EXPECT_FALSE(hud->touchHeld);
    apply("press Space");
    EXPECT_TRUE(hud->touchHeld);
    apply("release Space");
    EXPECT_FALSE(hud->touchHeld);
}

// Moves leave no line, a cancelled touch is logged as an end, and pausing does not silence the
// log. The logged points count y from the bottom, so the flip made in apply has been undone by
// then, and an end shows where the finger was lifted.
TEST_F(HudLayerTest, EveryBeganAndEndedTouchIsLogged) {
    apply("began 0@L 1@off");
    apply("moved 0@R");
    apply("ended 0@R");
    data->bPaused = true;
    apply("cancelled 1@off");
    EXPECT_EQ(loggedStarting("D/HudLayer: touch"),
              (std::vector<std::string>{"D/HudLayer: touch began: 110.000000, 150.000000",
                                        "D/HudLayer: touch began: 640.000000, 600.000000",
                                        "D/HudLayer: touch end: 335.000000, 150.000000",
                                        "D/HudLayer: touch end: 640.000000, 600.000000"}));
}

TEST_F(HudLayerTest, APressPulsesItsButton) {
    apply("began 0@J");
    // Six frames make 0.1 s, the peak of the pulse, and six more bring the button back to its
    // size. The finger stays down throughout, so the pulse runs on time and not on the release.
    frames(6, 0.1f / 6);
    EXPECT_NEAR(hud->jumpButton->getScale(), 1.1f, 1e-4);
    frames(6, 0.1f / 6);
    EXPECT_NEAR(hud->jumpButton->getScale(), 1.0f, 1e-4);
    EXPECT_FLOAT_EQ(hud->leftButton->getScale(), 1.0f);
}

// Keys are fingers of their own on their buttons' centres.
TEST_F(HudLayerTest, KeysGoThroughTheSameRules) {
    // A second press of a key already down is ignored, and so is a release of a key that is not
    // down. Lights follow the touch rules: releasing Space also puts out the walk button's light,
    // so the next jump shows "J" and not "RJ" although Right is still held.
    runCases({
        {"arrows walk; auto-repeat is one press",
         1,
         false,
         {{"press Left", "left", "L"},
          {"press Left", "", "L"},
          {"release Left", "walkstop", ""},
          {"release Left", "", ""}}},
        {"A and D walk",
         1,
         false,
         {{"press D", "right", "R"},
          {"press A", "left", "LR"},
          {"release A", "right", ""},
          {"release D", "walkstop", ""}}},
        {"walking and jumping together",
         1,
         false,
         {{"press Right", "right", "R"},
          {"press Space", "jumpa", "RJ"},
          {"release Space", "", ""},
          {"press Up", "jumpa", "J"},
          {"release Up", "", ""},
          {"press W", "jumpa", "J"},
          {"release W", "", ""},
          {"release Right", "walkstop", ""}}},
        {"a held jump key jumps once",
         1,
         false,
         {{"press Space", "jumpa", "J"}, {"press Space", "", "J"}, {"release Space", "", ""}}},
        {"X and Ctrl shoot once per press",
         3,
         false,
         {{"press X", "shoot", "S"},
          {"press X", "", "S"},
          {"release X", "", ""},
          {"press Ctrl", "shoot", "S"},
          {"release Ctrl", "", ""}}},
        {"no bullets", 0, false, {{"press X", "", "S"}, {"release X", "", ""}}},
        {"keys and touches are separate fingers",
         1,
         false,
         {{"began 0@L", "left", "L"},
          {"press Space", "jumpa", "LJ"},
          {"release Space", "", ""},
          {"ended 0@L", "walkstop", ""},
          {"press Left", "left", "L"},
          {"began 1@L", "", "L"},
          {"ended 1@L", "", ""},
          {"release Left", "walkstop", ""}}},
        {"other keys are not the pad's",
         1,
         false,
         {{"press Down", "", ""}, {"release Down", "", ""}, {"release Back", "", ""}}},
        {"paused: nothing but walkstop",
         1,
         true,
         {{"press Left", "", ""},
          {"press Space", "", ""},
          {"release Space", "", ""},
          {"release Left", "walkstop", ""}}},
    });
}

}  // namespace

namespace {

// The pad on a real level: the level's jump press, its pause, and the held-jump extension.
class HudOnLevelTest : public gametest::GameTest {
protected:
    // Takes the pad the level made for itself, since a pad from HudLayer::create() alone would
    // have no level whose jump and pause fields it could follow. If no level comes back, the
    // failure message carries the level's own reason.
    void SetUp() override {
        GameTest::SetUp();
        level = playLevel();
        ASSERT_NE(level, nullptr) << MainScene1::lastError();
        hud = level->hud;
        ASSERT_NE(hud, nullptr);
        ASSERT_EQ(hud->levelScreen, level);
    }
    // Uses the node's position directly as a screen point, which suits buttons whose parents add
    // no offset, and flips y as apply does.
    void touch(engine::TouchPhase phase, int id, engine::Node* on) {
        const Vec2 at = on->getPosition();
        engine::Director::getInstance()->dispatchTouches(
            phase, {{id, at.x, engine::Director::getInstance()->getWinSize().height - at.y}});
    }
    // Looks at the scene's direct children only; a dialog nested deeper would not be counted.
    int dialogsOpen() const {
        int n = 0;
        for (engine::Node* child : scene->getChildren())
            if (dynamic_cast<ExitLayer*>(child)) ++n;
        return n;
    }
    MainScene1* level = nullptr;
    HudLayer* hud = nullptr;
};

// Normally a finger resting on the jump button posts one jump. Here the level's press time is
// overwritten while the finger is down: with 0 or -1 a further move on the button posts nothing,
// with a positive time it posts "jumpa" again.
TEST_F(HudOnLevelTest, AJumpPressTheLevelStillCountsLetsTheJumpButtonJumpAgain) {
    struct {
        double pressTime;
        const char* posts;
    } cases[] = {{0.0, ""}, {-1.0, ""}, {1767225600.5, "jumpa"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressTime);
        touch(engine::TouchPhase::BEGAN, 0, hud->jumpButton);
        level->jumpPressTime = c.pressTime;
        // Throws away the post made by the landing finger, so that only the move is judged.
        recorder->take();
        touch(engine::TouchPhase::MOVED, 0, hud->jumpButton);
        EXPECT_EQ(recorder->take(), c.posts);
        touch(engine::TouchPhase::ENDED, 0, hud->jumpButton);
        // Ends the jump by hand, so the next case starts with none under way.
        level->jumpCount = 0;
    }
}

// A second press of jump while the first jump rises extends it, once, by key or by touch.
TEST_F(HudOnLevelTest, ASecondJumpPressExtendsTheJumpOnce) {
    auto key = [](bool down, KeyCode k) {
        if (down)
            engine::Director::getInstance()->dispatchKeyPressed(k);
        else
            engine::Director::getInstance()->dispatchKeyReleased(k);
    };
    struct {
        const char* name;
        std::function<void()> secondPress;
    } cases[] = {
        {"jump key pressed again", [&] { key(true, KeyCode::KEY_SPACE); }},
        {"another jump key", [&] { key(true, KeyCode::KEY_W); }},
        {"a tap on the jump button", [&] { touch(engine::TouchPhase::BEGAN, 3, hud->jumpButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps log lines from the previous case from satisfying the checks below.
        lines.clear();
        key(true, KeyCode::KEY_SPACE);
        EXPECT_TRUE(logged("D/Game: jump a move"));
        EXPECT_EQ(level->jumpCount, 19);
        // The first key has to come up before the second press, because pressing a key that is
        // still down counts as auto-repeat and would not extend the jump.
        key(false, KeyCode::KEY_SPACE);
        c.secondPress();
        // The second press adds four to the count, 19 to 23; the third press below leaves it at
        // 23.
        EXPECT_EQ(level->jumpCount, 23);
        EXPECT_TRUE(logged("D/Game: jump a move: 23"));
        // Once per jump.
        key(true, KeyCode::KEY_UP_ARROW);
        EXPECT_EQ(level->jumpCount, 23);
        // Lets go of everything any of the cases may have pressed. For a given case some of these
        // were not down, and such releases do no harm to the count.
        key(false, KeyCode::KEY_SPACE);
        key(false, KeyCode::KEY_W);
        key(false, KeyCode::KEY_UP_ARROW);
        touch(engine::TouchPhase::ENDED, 3, hud->jumpButton);
        // 120 frames are two seconds, enough for the extended jump to finish. The next case
        // expects a first press to give 19 again, so a count other than 0 stops the test here.
        frames(120);  // landed
        ASSERT_EQ(level->jumpCount, 0);
    }
}

TEST_F(HudOnLevelTest, PPausesAPlayingLevel) {
    engine::Director* director = engine::Director::getInstance();
    director->dispatchKeyPressed(KeyCode::KEY_P);
    // No release came in between, so this must not open a second dialog.
    director->dispatchKeyPressed(KeyCode::KEY_P);  // auto-repeat
    EXPECT_TRUE(data->bPaused);
    EXPECT_EQ(dialogsOpen(), 1);
    director->dispatchKeyReleased(KeyCode::KEY_P);
    director->dispatchKeyPressed(KeyCode::KEY_P);  // paused already
    director->dispatchKeyReleased(KeyCode::KEY_P);
    EXPECT_EQ(dialogsOpen(), 1);

    // Clears the flag by hand while the first dialog stays in the scene, which is why the last
    // count is 2 and not 1.
    data->bPaused = false;
    // In these three states P does not pause, while in state 7 below it does. The key is released
    // each time, or the following press would be taken for auto-repeat and prove nothing.
    for (int state : {3, 5, 6}) {
        level->state = state;
        director->dispatchKeyPressed(KeyCode::KEY_P);
        director->dispatchKeyReleased(KeyCode::KEY_P);
        EXPECT_FALSE(data->bPaused) << state;
    }
    level->state = 7;
    director->dispatchKeyPressed(KeyCode::KEY_P);
    EXPECT_TRUE(data->bPaused);
    EXPECT_EQ(dialogsOpen(), 2);
}

}  // namespace
