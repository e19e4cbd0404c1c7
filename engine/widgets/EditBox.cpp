/*
 * A one-line text field that draws its own text, placeholder and caret. A tap inside it starts
 * editing, which installs a keyboard listener and raises the platform keyboard. Typed text and key
 * events then change the stored UTF-8 string, and refresh() fits it into the labels and places the
 * caret. One static pointer tracks the box being edited, so opening a second box first ends the
 * first. Ending goes through a single routine whether it comes from Return, Back, a tap elsewhere,
 * leaving the scene or destruction, though the last two do not tell the delegate.
 */
#include "engine/widgets/EditBox.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scale9Sprite.h"
#include "engine/scene/Touch.h"

namespace engine {
namespace {

// Space between the box's left edge and the text.
constexpr float kPadding = 5.0f;
// Ahead of every scene-graph listener, so the Back key closes the keyboard before any screen sees it.
constexpr int kKeyPriority = -100;
// Time between caret toggles, so a full on-and-off cycle takes twice this.
constexpr float kCaretBlink = 0.5f;
const char kDot[] = "\xE2\x80\xA2";  // U+2022

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

size_t countCharacters(const std::string& text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); }));
}

// Byte offset where character number n starts (text.size() when there are fewer).
size_t offsetOfCharacter(const std::string& text, size_t n) {
    // For the bytes 61 C3 A9 62 and n = 2, the lead bytes at 0 and 1 are counted, A9 is skipped,
    // and the result is 3.
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen++ == n) return i;
    }
    return text.size();
}

std::string firstCharacters(const std::string& text, size_t n) {
    return text.substr(0, offsetOfCharacter(text, n));
}

std::string lastCharacters(const std::string& text, size_t n) {
    const size_t count = countCharacters(text);
    // The test also keeps count - n from wrapping around, since both are unsigned.
    return n >= count ? text : text.substr(offsetOfCharacter(text, count - n));
}

// An empty font name selects the system font. The anchor at the left edge, half height, lets text
// grow rightwards from its position while staying vertically centred.
Label* makeLabel(const std::string& font, float size) {
    Label* label =
        font.empty() ? Label::createWithSystemFont("", "", size) : Label::createWithTTF("", font, size);
    label->setAnchorPoint(Vec2(0.0f, 0.5f));
    return label;
}

// Shows as much of TEXT as fits into WIDTH: its end (fromEnd) or its start.
void fitInto(Label* label, const std::string& text, float width, bool fromEnd) {
    label->setString(text);
    if (label->getContentSize().width <= width) return;
    // Binary search by whole characters, so a multi-byte character is never split. With 10
    // characters of which 6 fit, the probes are 5 (fits), 7 (too wide) and 6 (fits), ending with
    // lo = 6 and hi = 7.
    size_t lo = 0, hi = countCharacters(text);  // lo fits, hi does not
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        label->setString(fromEnd ? lastCharacters(text, mid) : firstCharacters(text, mid));
        if (label->getContentSize().width <= width) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // The last probe may have been one that was too wide, so the label has to be set again from
    // lo.
    label->setString(fromEnd ? lastCharacters(text, lo) : firstCharacters(text, lo));
}

}  // namespace

// The box being edited, or null. It holds no reference; endEditing() clears it, and the destructor
// calls that for a box still editing.
EditBox* EditBox::focused_ = nullptr;

// The box is returned autoreleased, so a caller that wants to keep it must retain it or add it to
// a parent.
EditBox* EditBox::create(const Size& size, Scale9Sprite* background) {
    auto* box = new EditBox();
    box->initWithSizeAndBackground(size, background);
    box->autorelease();
    return box;
}

bool EditBox::initWithSizeAndBackground(const Size& size, Scale9Sprite* background) {
    Node::init();
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // Must come before rebuildLabels(), which takes the labels' height and available width from
    // the content size.
    setContentSize(size);
    if (background) {
        background_ = background;
        background_->setPreferredSize(size);
        background_->setPosition(Vec2(size.width / 2, size.height / 2));
        addChild(background_, -1);
    }
    rebuildLabels();
    touchListener_ = EventListenerTouchOneByOne::create();
    // The box keeps its own reference because the listener is registered in onEnter() and removed
    // in onExit(), possibly many times. The destructor gives the reference up.
    touchListener_->retain();
    touchListener_->setSwallowTouches(true);
    touchListener_->onTouchBegan = [this](Touch* t, Event* e) { return touchBegan(t, e); };
    touchListener_->onTouchEnded = [this](Touch* t, Event* e) { touchEnded(t, e); };
    touchListener_->onTouchCancelled = [this](Touch*, Event*) { touchInside_ = false; };
    return true;
}

EditBox::~EditBox() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // The delegate is not told, as it would be handed a box that is already being destroyed.
    if (editing_) endEditing(false);
    if (touchListener_) {
        if (touchListener_->isRegistered()) dispatcher->removeEventListener(touchListener_);
        // The box may be destroyed inside its own touch callback.
        touchListener_->autorelease();
    }
}

// Replaces both labels, since either font setter can affect the placeholder: without a font name
// of its own it uses the text's. Colours and positions are applied again to the new labels.
void EditBox::rebuildLabels() {
    if (textLabel_) textLabel_->removeFromParent();
    if (placeholderLabel_) placeholderLabel_->removeFromParent();
    const Vec2 at(kPadding, getContentSize().height / 2);
    textLabel_ = makeLabel(fontName_, fontSize_);
    textLabel_->setTextColor(fontColor_);
    textLabel_->setPosition(at);
    addChild(textLabel_, 1);
    placeholderLabel_ =
        makeLabel(placeholderFontName_.empty() ? fontName_ : placeholderFontName_, placeholderFontSize_);
    placeholderLabel_->setTextColor(placeholderColor_);
    placeholderLabel_->setPosition(at);
    addChild(placeholderLabel_, 1);
    refresh();
}

void EditBox::refresh() {
    if (!textLabel_) return;
    // Padding is taken from both sides: a box 200 wide leaves 190 for text. A box narrower than
    // the padding gives 0, not a negative width.
    const float width = std::max(0.0f, getContentSize().width - 2 * kPadding);
    std::string shown;
    if (password_) {
        // One dot per character, not per byte, so fitting and the caret position work on what is
        // really shown.
        for (size_t i = countCharacters(text_); i > 0; --i) shown += kDot;
    } else {
        shown = text_;
    }
    // While editing, the end of a long text stays in view next to the caret; otherwise its start
    // is shown.
    fitInto(textLabel_, shown, width, editing_);
    fitInto(placeholderLabel_, placeholder_, width, false);
    textLabel_->setVisible(!text_.empty());
    placeholderLabel_->setVisible(text_.empty());
    // Measured after fitting, so the caret follows the visible part of the text. An empty text
    // puts it at the left padding, before the placeholder.
    caretX_ = kPadding + (text_.empty() ? 0.0f : textLabel_->getContentSize().width);
}

// Returns what the label holds: possibly cut to the width, and dots for a password.
const std::string& EditBox::getDisplayedText() const {
    return text_.empty() ? placeholderLabel_->getString() : textLabel_->getString();
}

bool EditBox::isShowingPlaceholder() const {
    return text_.empty();
}

// Replaces the text without applying maxLength_ or calling the delegate; both belong to typed
// input in insertText().
void EditBox::setText(const std::string& text) {
    text_ = text;
    refresh();
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refresh();
}

void EditBox::setFont(const std::string& name, float size) {
    fontName_ = name;
    fontSize_ = size;
    rebuildLabels();
}
void EditBox::setFontName(const std::string& name) {
    setFont(name, fontSize_);
}
void EditBox::setFontSize(float size) {
    setFont(fontName_, size);
}

void EditBox::setFontColor(const Color4B& color) {
    fontColor_ = color;
    textLabel_->setTextColor(color);
}

void EditBox::setPlaceholderFont(const std::string& name, float size) {
    placeholderFontName_ = name;
    placeholderFontSize_ = size;
    rebuildLabels();
}
void EditBox::setPlaceholderFontName(const std::string& name) {
    setPlaceholderFont(name, placeholderFontSize_);
}
void EditBox::setPlaceholderFontSize(float size) {
    setPlaceholderFont(placeholderFontName_, size);
}

void EditBox::setPlaceholderFontColor(const Color4B& color) {
    placeholderColor_ = color;
    placeholderLabel_->setTextColor(color);
}

void EditBox::setInputFlag(InputFlag flag) {
    inputFlag_ = flag;
    password_ = flag == InputFlag::PASSWORD;
    refresh();
}

// --- editing ---------------------------------------------------------------------------------------

void EditBox::openKeyboard() {
    if (editing_) return;
    // The delegate calls below, including the previous box's end notice, may drop the last outside
    // reference to this box.
    retain();
    // Done before focused_ changes: the old box lowers the keyboard as it ends, and this one then
    // raises it again.
    if (focused_ && focused_ != this) focused_->endEditing(true);
    editing_ = true;
    focused_ = this;
    keyListener_ = EventListenerKeyboard::create();
    keyListener_->retain();
    keyListener_->onKeyPressed = [this](KeyCode key, Event* e) { keyPressed(key, e); };
    keyListener_->onKeyReleased = [this](KeyCode key, Event* e) { keyReleased(key, e); };
    keyListener_->onTextInput = [this](const std::string& text, Event*) { insertText(text); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keyListener_,
                                                                                     kKeyPriority);
    if (GLView* view = Director::getInstance()->getOpenGLView()) view->setIMEKeyboardState(true);
    caretShown_ = true;
    schedule([this](float) { caretShown_ = !caretShown_; }, kCaretBlink, "caret");
    refresh();
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
    release();
}

void EditBox::closeKeyboard() {
    endEditing(true);
}

void EditBox::endEditing(bool tellDelegate) {
    if (!editing_) return;
    // Cleared first, so a nested call from a callback returns at once and the end is reported
    // once.
    editing_ = false;
    if (focused_ == this) focused_ = nullptr;
    if (keyListener_) {
        if (keyListener_->isRegistered())
            Director::getInstance()->getEventDispatcher()->removeEventListener(keyListener_);
        // Editing may end inside this listener's own callback: it must outlive the call.
        keyListener_->autorelease();
        keyListener_ = nullptr;
    }
    // The keyboard is lowered only when no other box has taken the focus.
    if (!focused_) {
        if (GLView* view = Director::getInstance()->getOpenGLView()) view->setIMEKeyboardState(false);
    }
    unschedule("caret");
    caretShown_ = false;
    refresh();
    if (tellDelegate && delegate_) {
        retain();
        delegate_->editBoxEditingDidEnd(this);
        release();
    }
}

void EditBox::insertText(const std::string& utf8) {
    if (!editing_) return;
    std::string typed;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, which keeps multi-byte characters whole.
        if (byte >= 0x20 && byte != 0x7F) typed += c;  // one line: no newlines, tabs or other controls
    }
    if (maxLength_ > 0) {
        const size_t have = countCharacters(text_);
        // With a limit of 10 and 8 characters present, room is 2 and the rest of the input is
        // dropped. A text already at or over the limit gives 0 instead of wrapping.
        const size_t room = have < static_cast<size_t>(maxLength_) ? maxLength_ - have : 0;
        typed = firstCharacters(typed, room);
    }
    if (typed.empty()) return;
    text_ += typed;
    refresh();
    if (delegate_) {
        retain();
        delegate_->editBoxTextChanged(this, text_);
        release();
    }
}

void EditBox::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    // Steps back over continuation bytes to the lead byte, so one whole code point is removed.
    size_t end = text_.size() - 1;
    while (end > 0 && isContinuation(static_cast<unsigned char>(text_[end]))) --end;
    text_.erase(end);
    refresh();
    if (delegate_) {
        retain();
        delegate_->editBoxTextChanged(this, text_);
        release();
    }
}

void EditBox::pressReturn() {
    if (!editing_) return;
    // Held across both delegate calls: the end of editing is reported first, then the return.
    retain();
    endEditing(true);
    if (delegate_) delegate_->editBoxReturn(this);
    release();
}

void EditBox::keyPressed(KeyCode key, Event* event) {
    switch (key) {
        case KeyCode::KEY_BACKSPACE:
            event->stopPropagation();
            deleteBackward();
            break;
        case KeyCode::KEY_ENTER:
            event->stopPropagation();
            pressReturn();
            break;
        case KeyCode::KEY_BACK:
        case KeyCode::KEY_ESCAPE:
            // Only swallowed here; editing ends on release. Ending now would remove this listener,
            // and the release would reach the screen behind.
            event->stopPropagation();
            break;
        default:
            break;
    }
}

void EditBox::keyReleased(KeyCode key, Event* event) {
    switch (key) {
        case KeyCode::KEY_BACK:
        case KeyCode::KEY_ESCAPE:
            event->stopPropagation();
            endEditing(true);
            break;
        case KeyCode::KEY_BACKSPACE:
        case KeyCode::KEY_ENTER:
            event->stopPropagation();
            break;
        default:
            break;
    }
}

// --- touches ---------------------------------------------------------------------------------------

bool EditBox::containsWorldPoint(const Vec2& point) const {
    // A hidden ancestor hides the box too, so it must not take touches.
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return Rect(Vec2::ZERO, getContentSize()).containsPoint(convertToNodeSpace(point));
}

bool EditBox::touchBegan(Touch* touch, Event*) {
    touchInside_ = containsWorldPoint(touch->getLocation());
    // Returning true claims the touch, and the listener swallows it from those behind.
    if (touchInside_) return true;
    // A tap elsewhere ends editing and goes on to whatever is there.
    if (editing_) endEditing(true);
    return false;
}

void EditBox::touchEnded(Touch* touch, Event*) {
    // Both ends of the touch must be inside, so sliding off the box before lifting cancels the
    // tap.
    const bool tapped = touchInside_ && containsWorldPoint(touch->getLocation());
    touchInside_ = false;
    if (tapped) openKeyboard();
}

void EditBox::onEnter() {
    Node::onEnter();
    if (!touchListener_->isRegistered())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener_,
                                                                                              this);
}

void EditBox::onExit() {
    // Runs while the box is still in the scene and stays silent towards the delegate. It does
    // nothing if the box is not editing.
    endEditing(false);
    if (touchListener_->isRegistered())
        Director::getInstance()->getEventDispatcher()->removeEventListener(touchListener_);
    touchInside_ = false;
    Node::onExit();
}

void EditBox::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!editing_ || !caretShown_) return;
    // The caret is slightly taller than the font and centred: size 20 in a box 40 high gives
    // height 22 from y = 9.
    const float height = fontSize_ * 1.1f;
    Color4B color = fontColor_;
    // The caret is drawn directly, not as a child node, so the node's opacity has to be multiplied
    // in by hand.
    color.a = static_cast<uint8_t>(color.a * getDisplayedOpacity() / 255);
    renderer.fillRect(transform, Rect(caretX_, (getContentSize().height - height) / 2, 2.0f, height), color);
}

}  // namespace engine
