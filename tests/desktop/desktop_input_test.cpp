// The desktop's input path: keys and controller buttons as the game receives them, the fixed frame step
// of a window, scripted keys reaching a listener, the window joining its touch events per frame, and
// the recorder writing what a replay reads back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/DesktopInput.h"
#include "engine/platform/FixedStep.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Engine.h"
#include "host/desktop/InputRecorder.h"
#include "host/desktop/InputScript.h"
#include "tests/support/TestFiles.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

using Kind = InputEvent::Kind;

// "down Left", "up X", "back": an event list in a form a failure message can show.
std::string describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) {
        if (!out.empty()) out += ", ";
        // Touch, text and focus events all come out as a question mark, so an unexpected one still
        // makes the comparison fail.
        if (e.kind == Kind::KeyDown)
            out += "down " + sdlKeyName(e.key);
        else if (e.kind == Kind::KeyUp)
            out += "up " + sdlKeyName(e.key);
        else if (e.kind == Kind::Back)
            out += "back";
        else
            out += "?";
    }
    return out;
}

// KEY_NONE in the table means that the game is sent nothing for that half of the key stroke.
TEST(DesktopKeys, WhatEachKeyDeliversPressedAndReleased) {
    struct Case {
        SDL_Keycode key;
        // True while an edit box takes text. It changes Backspace from going back on release to a
        // plain key with press and release.
        bool typing;
        KeyCode onPress;
        KeyCode onRelease;
    };
    const Case cases[] = {
        {SDLK_LEFT, false, KeyCode::KEY_LEFT_ARROW, KeyCode::KEY_LEFT_ARROW},
        {SDLK_RIGHT, false, KeyCode::KEY_RIGHT_ARROW, KeyCode::KEY_RIGHT_ARROW},
        {SDLK_UP, false, KeyCode::KEY_UP_ARROW, KeyCode::KEY_UP_ARROW},
        {SDLK_SPACE, false, KeyCode::KEY_SPACE, KeyCode::KEY_SPACE},
        {SDLK_a, false, KeyCode::KEY_A, KeyCode::KEY_A},
        {SDLK_d, false, KeyCode::KEY_D, KeyCode::KEY_D},
        {SDLK_w, false, KeyCode::KEY_W, KeyCode::KEY_W},
        {SDLK_x, false, KeyCode::KEY_X, KeyCode::KEY_X},
        {SDLK_p, false, KeyCode::KEY_P, KeyCode::KEY_P},
        {SDLK_LCTRL, false, KeyCode::KEY_CTRL, KeyCode::KEY_CTRL},
        {SDLK_RCTRL, false, KeyCode::KEY_CTRL, KeyCode::KEY_CTRL},
        // The Back key acts when let go.
        {SDLK_ESCAPE, false, KeyCode::KEY_NONE, KeyCode::KEY_BACK},
        {SDLK_BACKSPACE, false, KeyCode::KEY_NONE, KeyCode::KEY_BACK},
        {SDLK_q, false, KeyCode::KEY_NONE, KeyCode::KEY_NONE},
        {SDLK_F1, false, KeyCode::KEY_NONE, KeyCode::KEY_NONE},
        // While an edit box takes text: Backspace deletes, letters are text only, Esc still goes back.
        {SDLK_BACKSPACE, true, KeyCode::KEY_BACKSPACE, KeyCode::KEY_BACKSPACE},
        {SDLK_ESCAPE, true, KeyCode::KEY_NONE, KeyCode::KEY_BACK},
        {SDLK_a, true, KeyCode::KEY_NONE, KeyCode::KEY_NONE},
        {SDLK_p, true, KeyCode::KEY_NONE, KeyCode::KEY_NONE},
        {SDLK_RETURN, true, KeyCode::KEY_ENTER, KeyCode::KEY_ENTER},
        {SDLK_LEFT, true, KeyCode::KEY_LEFT_ARROW, KeyCode::KEY_LEFT_ARROW},
    };
    for (const Case& c : cases) {
        const std::string what = SDL_GetKeyName(c.key) + std::string(c.typing ? " typing" : "");
        EXPECT_EQ(desktopKeyEvent(c.key, true, c.typing), c.onPress) << what;
        EXPECT_EQ(desktopKeyEvent(c.key, false, c.typing), c.onRelease) << what;
    }
}

// Runs one controller through a chain of steps. Two inputs can hold the same key, and the key goes
// down with the first and up with the last.
TEST(ControllerKeys, ButtonsAndStickBecomeKeys) {
    ControllerKeys pad;
    struct Step {
        std::string what;
        // Filled while the table is being built. Initialisers run from top to bottom, so each row
        // starts from the state the rows above left; moving or adding a row can change what later
        // rows return.
        std::vector<InputEvent> got;
        std::string expected;
    };
    // X and B share one key: X down sends "down X", B down and X up send nothing, and B up sends
    // "up X". Left is shared the same way by stick and d-pad, so when the stick swings right only
    // "down Right" appears until the d-pad lets go.
    const Step steps[] = {
        {"A down", pad.button(SDL_CONTROLLER_BUTTON_A, true), "down Space"},
        {"A down again", pad.button(SDL_CONTROLLER_BUTTON_A, true), ""},
        {"A up", pad.button(SDL_CONTROLLER_BUTTON_A, false), "up Space"},
        {"A up again", pad.button(SDL_CONTROLLER_BUTTON_A, false), ""},
        {"X down", pad.button(SDL_CONTROLLER_BUTTON_X, true), "down X"},
        {"B down while X held", pad.button(SDL_CONTROLLER_BUTTON_B, true), ""},
        {"X up while B held", pad.button(SDL_CONTROLLER_BUTTON_X, false), ""},
        {"B up", pad.button(SDL_CONTROLLER_BUTTON_B, false), "up X"},
        {"Start", pad.button(SDL_CONTROLLER_BUTTON_START, true), "down P"},
        {"Start up", pad.button(SDL_CONTROLLER_BUTTON_START, false), "up P"},
        {"Back down", pad.button(SDL_CONTROLLER_BUTTON_BACK, true), ""},
        {"Back up", pad.button(SDL_CONTROLLER_BUTTON_BACK, false), "back"},
        {"d-pad up", pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true), "down Up"},
        {"d-pad up released", pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false), "up Up"},
        {"right shoulder", pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), ""},
        // The stick inside its dead zone is no direction; past it, the arrow is held.
        {"stick a little left", pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -ControllerKeys::kDeadZone), ""},
        {"stick left", pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -ControllerKeys::kDeadZone - 1), "down Left"},
        {"stick further left", pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768), ""},
        {"d-pad left with the stick", pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), ""},
        {"stick through to right", pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 30000), "down Right"},
        {"d-pad left let go", pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), "up Left"},
        {"stick back to the middle", pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 100), "up Right"},
        {"stick down", pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 20000), "down Down"},
        {"stick up", pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000), "up Down, down Up"},
        {"right stick", pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768), ""},
        {"A held when unplugged", pad.button(SDL_CONTROLLER_BUTTON_A, true), "down Space"},
        {"unplugged", pad.releaseAll(), "up Space, up Up"},
        {"A after unplugging", pad.button(SDL_CONTROLLER_BUTTON_A, true), "down Space"},
    };
    for (const Step& s : steps) EXPECT_EQ(describe(s.got), s.expected) << s.what;
}

TEST(FixedStep, RunsWholeFramesOfMeasuredTimeAndDropsHugeLag) {
    const double step = 1.0 / 60.0;
    struct Case {
        std::string what;
        std::vector<double> measured;  // seconds, one advance each
        // In the jitter row 0.015 s is short of a step. Adding 0.018 makes 0.033, which pays for
        // one frame and leaves about 0.0163, and the next two measurements again complete one
        // frame each.
        std::vector<int> frames;       // frames due after each
        // At 144 Hz three advances add up to 0.02083 s; one step of 0.01667 s is spent and about
        // 0.00417 s stays for the next advance. After the one second stall the whole steps beyond
        // five frames are dropped, not saved up.
        double lag;                    // what is left at the end
    };
    const Case cases[] = {
        {"60 Hz display", {step, step, step}, {1, 1, 1}, 0},
        {"144 Hz display", {1 / 144.0, 1 / 144.0, 1 / 144.0}, {0, 0, 1}, 3 / 144.0 - step},
        {"30 Hz display", {2 * step, 2 * step}, {2, 2}, 0},
        {"jitter around 60 Hz", {0.015, 0.018, 0.016, 0.0173}, {0, 1, 1, 1}, 0.0663 - 3 * step},
        {"a second of stall runs five frames", {1.0}, {5}, 1.0 - 60 * step},
        {"after a stall, frames go on", {1.0, step}, {5, 1}, 0},
        {"time going backwards counts as none", {-0.5, step}, {0, 1}, 0},
        {"nothing measured", {0, 0}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        // A new clock for each case, so no lag carries over from the row before.
        FixedStep clock(step);
        std::vector<int> got;
        for (const double seconds : c.measured) got.push_back(clock.advance(seconds));
        EXPECT_EQ(got, c.frames) << c.what;
        // The sums are made of rounded fractions, hence the small tolerance. The two checks below
        // hold the rule that the lag is never negative and is less than one step.
        EXPECT_NEAR(clock.lag(), c.lag, 1e-9) << c.what;
        EXPECT_GE(clock.lag(), 0) << c.what;
        EXPECT_LT(clock.lag(), step) << c.what;
    }
    // Ten minutes at 144 Hz run ten minutes of frames: nothing is lost or gained in the sums.
    FixedStep clock(step);
    long frames = 0;
    // 86400 advances of 1/144 s make 600 s, which is 36000 frames at 60 a second. The count must
    // match exactly, so rounding may not cost or add a frame.
    for (int i = 0; i < 144 * 600; ++i) frames += clock.advance(1 / 144.0);
    EXPECT_EQ(frames, 60 * 600);
    FixedStep first(step);
    // Makes one frame due before any time has been measured, so even an advance of zero returns 1.
    first.primeOneFrame();
    EXPECT_EQ(first.advance(0), 1);
}

// A scene with a key listener on a headless backend (or a window of the dummy video driver).
class DeliveryTest : public ::testing::Test {
protected:
    // The Director is shared by the whole process, so a scene left by an earlier test must not
    // receive this test's events.
    void SetUp() override { Director::getInstance()->reset(); }
    // The listeners write into this fixture. The platform that delivers events therefore ends
    // first and the Director is reset next, both before the fixture itself is destroyed.
    void TearDown() override {
        platform.reset();
        Director::getInstance()->reset();
    }
    // Creates the platform, runs a scene and attaches a key and a touch listener to it. SDL
    // variables and hints have to be set before this call, since SDL reads the video driver's name
    // when it starts up.
    void start(bool headless) {
        PlatformOptions options;
        options.headless = headless;
        platform = Platform::create(options);
        ASSERT_TRUE(platform);
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](KeyCode k, Event*) {
            got.push_back("pressed " + std::to_string(int(k)));
        };
        keys->onKeyReleased = [this](KeyCode k, Event*) {
            got.push_back("released " + std::to_string(int(k)));
        };
        keys->onTextInput = [this](const std::string& text, Event*) { got.push_back("text " + text); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
        auto* touches = EventListenerTouchAllAtOnce::create();
        // Makes a touch callback that writes its label and the ids of the touches it was given.
        // One line stands for one event, so "began 0 1" means two touches arrived together. The
        // label is kept as a pointer, which is fine for string literals.
        auto log = [this](const char* what) {
            return [this, what](const std::vector<Touch*>& t, Event*) {
                std::string line = what;
                for (Touch* touch : t) line += " " + std::to_string(touch->getID());
                got.push_back(line);
            };
        };
        touches->onTouchesBegan = log("began");
        touches->onTouchesMoved = log("moved");
        touches->onTouchesEnded = log("ended");
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);
    }
    // Must build the same text as the key listener in start(), as the tests compare the two
    // directly.
    static std::string pressed(KeyCode k) { return "pressed " + std::to_string(int(k)); }
    static std::string released(KeyCode k) { return "released " + std::to_string(int(k)); }

    std::unique_ptr<Platform> platform;
    // What the listeners received, in order of arrival. Tests clear it between phases to look at
    // one phase alone.
    std::vector<std::string> got;
};

TEST_F(DeliveryTest, ScriptedKeysReachAKeyListenerAsTheWindowsDo) {
    start(true);
    const auto script = desktop::parseInputScript(
        "1 key down Left\n1 key up Left\n2 key down Left Ctrl\n2 key up Left Ctrl\n"
        "3 key down Escape\n3 key up Escape\n4 key down W\n4 key up F1\n5 back\n",
        "keys.txt");
    ASSERT_TRUE(script.ok()) << script.error;
    // The frame numbers play no part here; events are delivered one after another. Nine go in and
    // seven come out: pressing Escape and releasing F1 send nothing. The script's "back" arrives
    // as a release of KEY_BACK, just as letting go of Escape does.
    for (const auto& event : script.events) platform->deliver(desktop::toInputEvent(event));
    EXPECT_EQ(got, (std::vector<std::string>{pressed(KeyCode::KEY_LEFT_ARROW),
                                             released(KeyCode::KEY_LEFT_ARROW), pressed(KeyCode::KEY_CTRL),
                                             released(KeyCode::KEY_CTRL), released(KeyCode::KEY_BACK),
                                             pressed(KeyCode::KEY_W), released(KeyCode::KEY_BACK)}));
    // With an edit box taking text, typed text reaches it and Backspace deletes; without one, text is
    // dropped.
    got.clear();
    // The space is written as %20 in the script and must reach the listener as a plain space.
    const auto typing = desktop::parseInputScript(
        "1 text Ann%20Marie\n1 key down Backspace\n1 key up Backspace\n1 key down A\n", "typing.txt");
    ASSERT_TRUE(typing.ok()) << typing.error;
    // Marks text entry as active without a real edit box. In this state the press of A sends no
    // key, because letters count as text only.
    Director::getInstance()->getOpenGLView()->setIMEKeyboardState(true);
    for (const auto& event : typing.events) platform->deliver(desktop::toInputEvent(event));
    Director::getInstance()->getOpenGLView()->setIMEKeyboardState(false);
    // The same text event again, now with text entry off; it must add nothing to the list.
    platform->deliver(desktop::toInputEvent(typing.events[0]));
    EXPECT_EQ(got, (std::vector<std::string>{"text Ann Marie", pressed(KeyCode::KEY_BACKSPACE),
                                             released(KeyCode::KEY_BACKSPACE)}));
}

TEST_F(DeliveryTest, WindowJoinsTouchesOfOneFrameAndDropsKeyRepeats) {
    // Set before start(), so that the window opens without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    start(false);
    // SDL copies an event when it is pushed, so the structs below can be changed and pushed again.
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 100;
    push(e);
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.touchId = 1;
    // SDL's finger number is not passed on: the mouse is touch 0 and this finger becomes touch 1.
    f.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window, while the mouse events above use
    // window coordinates.
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.5f;
    push(f);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 110;
    m.motion.y = 100;
    push(m);
    m.motion.x = 120;
    push(m);
    f.type = SDL_FINGERMOTION;
    f.tfinger.x = 0.6f;
    push(f);
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_SPACE;
    push(k);
    // Marks the next two presses as the repeats of a held key. Only the first press, pushed with
    // repeat at zero, may reach the listener.
    k.key.repeat = 1;
    push(k);
    push(k);
    k.type = SDL_KEYUP;
    k.key.repeat = 0;
    push(k);
    // Only the mouse button is let go. The finger stays down, so the last line expected is "ended
    // 0" without touch 1.
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    // The whole queue is handled in one poll and so counts as one frame. The joined moves must
    // still go out before the key press that follows them in the queue.
    EXPECT_TRUE(platform->pollEvents());
    // Mouse and finger go down together; three moves of two touches are one event.
    EXPECT_EQ(got, (std::vector<std::string>{"began 0 1", "moved 0 1", pressed(KeyCode::KEY_SPACE),
                                             released(KeyCode::KEY_SPACE), "ended 0"}));
}

// What a loop reports for recording is what it delivered, at the frame it delivered it; a trip to the
// background that changes nothing (the window's focus event at its start, "minimised" after "focus
// lost") is neither.
TEST_F(DeliveryTest, TheLoopReportsEachDeliveredEventWithItsFrame) {
    // Nothing passes this object to the platform; the loop reaches it through its Application
    // base, so it has to live until runLoop returns.
    struct App : Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override { calls += "B"; }
        void applicationWillEnterForeground() override { calls += "F"; }
        // One letter for each call, so that the text shows both their number and their order.
        std::string calls;
    } app;
    start(true);
    auto simple = [](Kind kind) {
        InputEvent e;
        e.kind = kind;
        return e;
    };
    // Four frames are numbered 0 to 3, just enough to reach the last events below.
    LoopOptions loop;
    loop.maxFrames = 4;
    // Frame 0 brings a foreground event while the game is already in front, and frame 1 brings two
    // background events of which only the first changes anything. Frame 3 returns to the front and
    // presses a key, giving three reports out of five or more deliveries.
    loop.onFrameStart = [&](int64_t frame) {
        if (frame == 0) platform->deliver(simple(Kind::Foreground));
        if (frame == 1) {
            platform->deliver(simple(Kind::Background));
            platform->deliver(simple(Kind::Background));
        }
        if (frame == 3) {
            platform->deliver(simple(Kind::Foreground));
            platform->deliver(InputEvent::keyDown(SDLK_x));
        }
    };
    std::vector<std::string> reported;
    loop.onInput = [&](int64_t frame, const InputEvent& e) {
        reported.push_back(std::to_string(frame) + (e.kind == Kind::Background   ? " background"
                                                    : e.kind == Kind::Foreground ? " foreground"
                                                                                 : " key"));
    };
    EXPECT_EQ(platform->runLoop(loop), 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"1 background", "3 foreground", "3 key"}));
    // One trip out and one back, although two events of each kind were delivered.
    EXPECT_EQ(app.calls, "BF");
    EXPECT_EQ(got, (std::vector<std::string>{pressed(KeyCode::KEY_X)}));
}

// A controller plugged in while the window runs (SDL's virtual controller), pressed, and pulled out.
TEST_F(DeliveryTest, HotPluggedControllerPlaysAsKeysAndLetsGoWhenPulledOut) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // A dummy window never has the keyboard focus, without which SDL drops controller input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    start(false);
    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Sized by SDL's own enumerations, so the controller constants can be used as axis and button
    // numbers on the virtual device.
    pad.naxes = SDL_CONTROLLER_AXIS_MAX;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    pad.name = "test pad";
    const int device = SDL_JoystickAttachVirtualEx(&pad);
    ASSERT_GE(device, 0) << SDL_GetError();
    // The window learns of the new device here and opens it. The lookup that follows finds only
    // joysticks that are already open, which is how the test knows.
    EXPECT_TRUE(platform->pollEvents());
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(stick, nullptr) << "the window did not open the controller";
    // Drops what plugging in may have sent, so that only the presses below are compared.
    got.clear();
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    // Values set on a virtual joystick take effect only with this update; the poll then finds the
    // resulting events in the queue.
    SDL_JoystickUpdate();
    EXPECT_TRUE(platform->pollEvents());
    // The arrow is expected first even though the button was set first, because the update reports
    // the stick ahead of the buttons.
    EXPECT_EQ(got, (std::vector<std::string>{pressed(KeyCode::KEY_LEFT_ARROW), pressed(KeyCode::KEY_SPACE)}));
    got.clear();
    SDL_JoystickDetachVirtual(device);
    EXPECT_TRUE(platform->pollEvents());
    // Nothing stays held by a controller that is gone (SDL may centre the stick first).
    std::sort(got.begin(), got.end());
    // The list was sorted as text, so the expected order follows the spelling of the key numbers
    // and says nothing about which key was let go first.
    EXPECT_EQ(got,
              (std::vector<std::string>{released(KeyCode::KEY_SPACE), released(KeyCode::KEY_LEFT_ARROW)}));
}

using testsupport::readFile;

TEST(InputRecorder, WritesWhatAReplayReadsBackTheSame) {
    // The process id keeps test runs at the same time apart, and the removal below clears a folder
    // left under the same id.
    const fs::path dir = fs::temp_directory_path() / ("pemko-recorder-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "run.txt").string();

    InputEvent touch;
    touch.kind = Kind::Touch;
    touch.phase = TouchPhase::BEGAN;
    // Window coordinates scaled to design units rarely are round numbers.
    touch.touches = {{0, 640.123474f, 0.1f}, {3, 1279.99988f, 799.5f}};
    InputEvent moved = touch;
    moved.phase = TouchPhase::MOVED;
    InputEvent typed;
    typed.kind = Kind::Text;
    // Holds a space, '#' and '%', which the script format writes as escapes, and a letter outside
    // ASCII.
    typed.text = "Ann Marie #1 100% é";
    InputEvent away, back;
    away.kind = Kind::Background;
    back.kind = Kind::Foreground;

    desktop::InputRecorder recorder;
    // The header is a comment line to the script reader, so it adds no event to those counted
    // below.
    ASSERT_TRUE(recorder.open(file, "# header\n")) << recorder.error();
    recorder.add(1, touch);
    recorder.add(1, InputEvent::keyDown(SDLK_LCTRL));
    recorder.add(1, moved);
    recorder.frameEnded(1);
    recorder.add(40, typed);
    recorder.add(40, InputEvent::keyUp(SDLK_LCTRL));
    recorder.add(41, InputEvent::back());
    recorder.add(42, away);
    recorder.add(50, back);
    recorder.frameEnded(50);
    // Until it finishes, the recording is in its part file, flushed as the frames go.
    EXPECT_FALSE(fs::exists(file));
    // This line was added before the end of frame 50, and that call must have flushed it for a
    // second reader to see it.
    EXPECT_NE(readFile(recorder.partFile()).find("40 key up Left Ctrl\n"), std::string::npos);
    // Adds the quit event at frame 60, the last one expected below, and moves the recording from
    // its part file to its final name.
    ASSERT_TRUE(recorder.finish(60)) << recorder.error();
    EXPECT_FALSE(fs::exists(recorder.partFile()));

    const auto script = desktop::loadInputScript(file);
    ASSERT_TRUE(script.ok()) << script.error << "\n" << readFile(file);
    using SKind = desktop::ScriptEvent::Kind;
    const std::vector<std::pair<long, SKind>> expected = {
        {1, SKind::Down},        {1, SKind::KeyDown},     {1, SKind::Move},
        {40, SKind::Text},       {40, SKind::KeyUp},      {41, SKind::Back},
        {42, SKind::Background}, {50, SKind::Foreground}, {60, SKind::Quit}};
    // Stops the test on a wrong count, since the loop below indexes the events by the expected
    // list's length.
    ASSERT_EQ(script.events.size(), expected.size()) << readFile(file);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(script.events[i].frame, expected[i].first) << i;
        EXPECT_EQ(script.events[i].kind, expected[i].second) << i;
    }
    // The touches come back bit for bit.
    const InputEvent again = desktop::toInputEvent(script.events[0]);
    ASSERT_EQ(again.touches.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again.touches[i].id, touch.touches[i].id);
        // EXPECT_EQ compares floats exactly, so the file must carry enough digits to give back the
        // same value; nine significant digits are enough for a float.
        EXPECT_EQ(again.touches[i].x, touch.touches[i].x);
        EXPECT_EQ(again.touches[i].y, touch.touches[i].y);
    }
    EXPECT_EQ(desktop::toInputEvent(script.events[1]).key, SDLK_LCTRL);
    // Typed text comes back byte for byte, spaces, '#' and '%' included.
    EXPECT_EQ(script.events[3].text, typed.text);
    // Space, '#' and '%' become %20, %23 and %25, while the accented letter is written as its
    // UTF-8 bytes.
    EXPECT_NE(readFile(file).find("40 text Ann%20Marie%20%231%20100%25%20é\n"), std::string::npos)
        << readFile(file);

    // A run that ends before it recorded anything leaves no part file; one that recorded something keeps it.
    {
        // The inner block matters: both recorders are destroyed at its end without finish(), and
        // that is when the fate of their part files is settled.
        desktop::InputRecorder empty;
        ASSERT_TRUE(empty.open((dir / "empty.txt").string(), "# header\n"));
        desktop::InputRecorder cut;
        ASSERT_TRUE(cut.open((dir / "cut.txt").string(), "# header\n"));
        cut.add(3, InputEvent::back());
    }
    EXPECT_FALSE(fs::exists(dir / "empty.txt.part"));
    // The event is there although no frame end was reported, and there is no quit line because
    // finish() was not called.
    EXPECT_EQ(readFile(dir / "cut.txt.part"), "# header\n3 back\n");

    // A recording that cannot be made says where.
    desktop::InputRecorder nowhere;
    // The recorder does not create missing folders. The error names the part file, as that is the
    // file it tries to open.
    EXPECT_FALSE(nowhere.open((dir / "no-such-folder" / "run.txt").string(), ""));
    EXPECT_NE(nowhere.error().find("no-such-folder/run.txt.part"), std::string::npos) << nowhere.error();
    fs::remove_all(dir);
}

}  // namespace
