/*
 * Drives edit boxes through the Director with taps, keys and typed text, and checks the text, the
 * focus, the on-screen keyboard and the calls the delegate gets. Recorders write those calls as
 * lines into one shared log, so a test can compare their exact order, even between two boxes. A
 * small screen under the boxes counts the Back keys that get past them. The fixture sets up the
 * view, scene, screen and log before a test creates its boxes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/EditBox.h"

namespace {

using namespace engine;
using Log = std::vector<std::string>;

// The log pointer starts as null and is used unchecked, so it must be set before the first event
// arrives.
class Recorder : public EditBoxDelegate {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    Log* log = nullptr;
    void editBoxEditingDidBegin(EditBox*) override { log->push_back(name_ + " began"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override {
        log->push_back(name_ + " changed " + text);
    }
    void editBoxEditingDidEnd(EditBox*) override { log->push_back(name_ + " ended"); }
    void editBoxReturn(EditBox*) override { log->push_back(name_ + " return"); }

private:
    std::string name_;
};

// A screen that counts the Back key, as the game's screens close on it.
class Screen : public Layer {
public:
    static Screen* create() {
        auto* s = new Screen();
        s->init();
        s->autorelease();
        return s;
    }
    int backs = 0;
    void onKeyReleased(KeyCode key, Event*) override {
        if (key == KeyCode::KEY_BACK || key == KeyCode::KEY_ESCAPE) ++backs;
    }
};

class EditBoxTest : public ::testing::Test {
protected:
    Director* director = Director::getInstance();
    GLView* view = nullptr;
    Screen* screen = nullptr;
    Log log;
    Recorder first{"first"}, second{"second"};

    void SetUp() override {
        director->reset();
        view = GLView::create("test");
        director->setOpenGLView(view);
        Scene* scene = Scene::create();
        screen = Screen::create();
        screen->setKeypadEnabled(true);
        scene->addChild(screen);
        director->runWithScene(scene);
        director->mainLoop(1.0f / 60);
        // Both recorders share one log, which keeps the order of events across two boxes visible.
        first.log = second.log = &log;
    }
    void TearDown() override {
        director->reset();
        AutoreleasePool::current().drain();
    }
    // A 300 x 60 box centred on the engine point.
    EditBox* makeBox(const Vec2& centre, Recorder* delegate) {
        EditBox* box = EditBox::create(Size(300, 60), nullptr);
        box->setPosition(centre);
        box->setDelegate(delegate);
        box->setFontColor(Color3B::BLACK);
        screen->addChild(box);
        return box;
    }
    // Touch points count y from the top and engine points from the bottom, hence the flip. Both
    // phases are sent because a tap is a touch that begins and ends.
    void tap(const Vec2& at) {
        const float y = director->getWinSize().height - at.y;
        director->dispatchTouches(TouchPhase::BEGAN, {TouchPoint{0, at.x, y}});
        director->dispatchTouches(TouchPhase::ENDED, {TouchPoint{0, at.x, y}});
    }
    // Sends the release too, since that is what the screen counts.
    void key(KeyCode code) {
        director->dispatchKeyPressed(code);
        director->dispatchKeyReleased(code);
    }
};

TEST_F(EditBoxTest, TapFocusesAndTypedTextBackspaceAndReturnReachTheBoxAndItsDelegate) {
    EditBox* box = makeBox(Vec2(640, 400), &first);
    box->setMaxLength(8);
    director->dispatchTextInput("ignored");  // not being edited yet
    tap(Vec2(700, 410));
    EXPECT_TRUE(box->isEditing());
    EXPECT_TRUE(view->isIMEKeyboardOpen());
    // The limit of 8 counts characters, not bytes: "Zoë" makes 3, " abc" makes 7, and "x" is the
    // eighth, though the text is then 9 bytes long. Three backspaces leave "Zoë a".
    director->dispatchTextInput("Zoë");
    director->dispatchTextInput(" a\nb\tc");  // one line: the controls are dropped
    director->dispatchTextInput("xyz");       // only 1 of these fits into 8 characters
    key(KeyCode::KEY_BACKSPACE);
    key(KeyCode::KEY_BACKSPACE);
    key(KeyCode::KEY_BACKSPACE);
    key(KeyCode::KEY_ENTER);
    director->dispatchTextInput("late");
    EXPECT_EQ(box->getText(), "Zoë a");
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(view->isIMEKeyboardOpen());
    EXPECT_EQ(log, (Log{"first began", "first changed Zoë", "first changed Zoë abc", "first changed Zoë abcx",
                        "first changed Zoë abc", "first changed Zoë ab", "first changed Zoë a", "first ended",
                        "first return"}));
    EXPECT_EQ(screen->backs, 0);  // Backspace while typing is no Back key

    // Backspace takes whole characters: a two-byte ë, then a four-byte emoji, never half of one.
    tap(Vec2(700, 410));
    // setText keeps the box in editing, so the next Backspace still reaches it.
    box->setText("Zoë");
    key(KeyCode::KEY_BACKSPACE);
    EXPECT_EQ(box->getText(), "Zo");
    director->dispatchTextInput("\xF0\x9F\x99\x82");
    key(KeyCode::KEY_BACKSPACE);
    EXPECT_EQ(box->getText(), "Zo");
}

TEST_F(EditBoxTest, FocusMovesBetweenBoxesAndATapOutsideEndsEditing) {
    EditBox* a = makeBox(Vec2(640, 500), &first);
    EditBox* b = makeBox(Vec2(640, 300), &second);
    tap(Vec2(640, 500));
    // One tap does both jobs, and the log shows the order: the first box ends before the second
    // begins.
    tap(Vec2(640, 300));
    EXPECT_FALSE(a->isEditing());
    EXPECT_TRUE(b->isEditing());
    EXPECT_EQ(EditBox::getFocusedEditBox(), b);
    director->dispatchTextInput("q");
    tap(Vec2(100, 100));
    EXPECT_FALSE(b->isEditing());
    EXPECT_FALSE(view->isIMEKeyboardOpen());
    EXPECT_EQ(a->getText(), "");
    EXPECT_EQ(b->getText(), "q");
    EXPECT_EQ(log, (Log{"first began", "first ended", "second began", "second changed q", "second ended"}));
}

TEST_F(EditBoxTest, BackKeyClosesTheKeyboardFirstAndOnlyThenReachesTheScreen) {
    EditBox* box = makeBox(Vec2(640, 400), &first);
    tap(Vec2(640, 400));
    key(KeyCode::KEY_BACK);
    EXPECT_FALSE(box->isEditing());
    // The screen counts releases, so the box must hold back the release of this key as well as the
    // press. Otherwise one Back would close the keyboard and the screen together.
    EXPECT_EQ(screen->backs, 0);
    key(KeyCode::KEY_BACK);
    EXPECT_EQ(screen->backs, 1);
    EXPECT_EQ(log, (Log{"first began", "first ended"}));
}

TEST_F(EditBoxTest, PasswordShowsDotsPlaceholderShowsWhenEmptyAndSetTextIsSilent) {
    EditBox* box = makeBox(Vec2(640, 400), &first);
    box->setPlaceHolder("Password");
    EXPECT_TRUE(box->isShowingPlaceholder());
    EXPECT_EQ(box->getDisplayedText(), "Password");
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->setText("sé7");
    EXPECT_EQ(box->getText(), "sé7");
    // One dot stands for one character: "sé7" is 4 bytes but shows 3 dots.
    EXPECT_EQ(box->getDisplayedText(), "\u2022\u2022\u2022");
    EXPECT_TRUE(log.empty());
    box->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    EXPECT_EQ(box->getDisplayedText(), "sé7");
}

TEST_F(EditBoxTest, LongTextShowsItsEndWhileEditingAndItsStartOtherwise) {
    EditBox* box = makeBox(Vec2(640, 400), &first);
    const std::string text = "the quick brown fox jumps over the lazy dog and then some more words";
    box->setText(text);
    const std::string idle = box->getDisplayedText();
    ASSERT_LT(idle.size(), text.size());
    // rfind from position 0 can match only at the very start, so this checks that the idle text is
    // a prefix.
    EXPECT_EQ(text.rfind(idle, 0), 0u);
    box->openKeyboard();
    const std::string editing = box->getDisplayedText();
    ASSERT_LT(editing.size(), text.size());
    EXPECT_EQ(text.substr(text.size() - editing.size()), editing);
}

TEST_F(EditBoxTest, DelegateMayRemoveTheBoxOnReturnAndRemovingAnEditedBoxClosesTheKeyboard) {
    EditBox* box = makeBox(Vec2(640, 400), &first);
    tap(Vec2(640, 400));
    box->removeFromParent();
    EXPECT_FALSE(view->isIMEKeyboardOpen());
    EXPECT_EQ(EditBox::getFocusedEditBox(), nullptr);
    director->dispatchTextInput("x");  // no box listens any more
    AutoreleasePool::current().drain();
    // Removing the box ends the editing without telling the delegate, so there is no "first ended"
    // line.
    EXPECT_EQ(log, (Log{"first began"}));

    struct Closer : Recorder {
        Closer() : Recorder("closer") {}
        void editBoxReturn(EditBox* b) override {
            Recorder::editBoxReturn(b);
            // The box leaves its parent while it is still inside its own callback. After the drain
            // below the screen's reference is the last one, so the box has to cope with being
            // released at this point.
            b->removeFromParent();
        }
    } closer;
    closer.log = &log;
    log.clear();
    makeBox(Vec2(640, 400), &closer);
    AutoreleasePool::current().drain();  // only the screen holds it now
    tap(Vec2(640, 400));
    key(KeyCode::KEY_ENTER);
    EXPECT_EQ(log, (Log{"closer began", "closer ended", "closer return"}));
    EXPECT_EQ(screen->getChildrenCount(), 0u);
}

}  // namespace
