#pragma once
// A single-line text field drawn on a nine-slice background.
//
// A tap on the box starts editing (ending it in any other box); while editing, typed text goes to the
// box (the platform turns on its text input through GLView::setIMEKeyboardState and delivers text,
// Backspace and Enter through the event dispatcher), a caret blinks after the text, and:
//   text typed   → appended (control bytes dropped), cut to the maximum length in characters,
//                  then editBoxTextChanged;
//   Backspace    → the last character removed, then editBoxTextChanged;
//   Enter        → editing ends (editBoxEditingDidEnd), then editBoxReturn;
//   Back / Esc, or a tap outside the box → editing ends (editBoxEditingDidEnd). Back is taken by the
//                  box, so it closes the keyboard and not the screen.
// setText() changes the text without telling the delegate. The placeholder shows while the text is
// empty. Password input shows one dot per character; getText() gives the real text. A text wider than
// the box shows its end while editing and its start otherwise.
//
// Input modes, the capitalisation flags and the return key type are recorded for the device's own
// keyboard; a desktop keyboard types as it is.
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class EditBox;
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class Scale9Sprite;
class Touch;
enum class KeyCode;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* /*editBox*/) {}
    virtual void editBoxTextChanged(EditBox* /*editBox*/, const std::string& /*text*/) {}
    virtual void editBoxEditingDidEnd(EditBox* /*editBox*/) {}
    virtual void editBoxReturn(EditBox* editBox) = 0;
};

class EditBox : public Node {
public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag {
        PASSWORD,
        SENSITIVE,
        INITIAL_CAPS_WORD,
        INITIAL_CAPS_SENTENCE,
        INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS
    };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };

    // The background is stretched to the size; anchor at the centre. A null background draws none. The
    // font is "Arial" at 20 until set.
    static EditBox* create(const Size& size, Scale9Sprite* background);
    bool initWithSizeAndBackground(const Size& size, Scale9Sprite* background);

    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }

    void setFont(const std::string& name, float size);
    void setFontName(const std::string& name);
    void setFontSize(float size);
    const std::string& getFontName() const { return fontName_; }
    float getFontSize() const { return fontSize_; }
    void setFontColor(const Color3B& color) { setFontColor(Color4B(color.r, color.g, color.b, 255)); }
    void setFontColor(const Color4B& color);
    const Color4B& getFontColor() const { return fontColor_; }
    void setPlaceholderFont(const std::string& name, float size);
    void setPlaceholderFontName(const std::string& name);
    void setPlaceholderFontSize(float size);
    void setPlaceholderFontColor(const Color3B& color) {
        setPlaceholderFontColor(Color4B(color.r, color.g, color.b, 255));
    }
    void setPlaceholderFontColor(const Color4B& color);
    const Color4B& getPlaceholderFontColor() const { return placeholderColor_; }

    // In characters (UTF-8 code points); 0 or less for no limit. Applies to typed text.
    void setMaxLength(int length) { maxLength_ = length; }
    int getMaxLength() const { return maxLength_; }
    void setInputMode(InputMode mode) { inputMode_ = mode; }
    InputMode getInputMode() const { return inputMode_; }
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const { return inputFlag_; }
    void setReturnType(KeyboardReturnType type) { returnType_ = type; }
    KeyboardReturnType getReturnType() const { return returnType_; }

    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* getDelegate() const { return delegate_; }

    void openKeyboard();
    void closeKeyboard();
    bool isEditing() const { return editing_; }
    // The box being edited now, or null.
    static EditBox* getFocusedEditBox() { return focused_; }

    // What is drawn: the text (dots for a password) or the placeholder, as far as it fits.
    const std::string& getDisplayedText() const;
    bool isShowingPlaceholder() const;

    // Input as the platform delivers it while this box is being edited (also for tests).
    void insertText(const std::string& utf8);
    void deleteBackward();
    void pressReturn();

    void onEnter() override;
    void onExit() override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    EditBox() = default;
    ~EditBox() override;

private:
    bool touchBegan(Touch* touch, Event* event);
    void touchEnded(Touch* touch, Event* event);
    void keyPressed(KeyCode key, Event* event);
    void keyReleased(KeyCode key, Event* event);
    // Ends editing; tells the delegate unless quietly (leaving the stage).
    void endEditing(bool tellDelegate);
    void rebuildLabels();
    void refresh();
    bool containsWorldPoint(const Vec2& point) const;

    std::string text_;
    std::string placeholder_;
    std::string fontName_ = "Arial";
    float fontSize_ = 20.0f;
    std::string placeholderFontName_;
    float placeholderFontSize_ = 20.0f;
    Color4B fontColor_ = Color4B::WHITE;
    Color4B placeholderColor_ = Color4B::GRAY;
    int maxLength_ = 0;
    InputMode inputMode_ = InputMode::SINGLE_LINE;
    InputFlag inputFlag_ = InputFlag::SENSITIVE;
    KeyboardReturnType returnType_ = KeyboardReturnType::DEFAULT;
    EditBoxDelegate* delegate_ = nullptr;

    Scale9Sprite* background_ = nullptr;
    Label* textLabel_ = nullptr;
    Label* placeholderLabel_ = nullptr;
    EventListenerTouchOneByOne* touchListener_ = nullptr;
    EventListenerKeyboard* keyListener_ = nullptr;
    bool editing_ = false;
    bool touchInside_ = false;
    bool caretShown_ = false;
    float caretX_ = 0.0f;
    bool password_ = false;

    static EditBox* focused_;
};

}  // namespace engine
