#pragma once
// The base layer of every screen and dialog: screen metrics taken at initialisation, a placement
// frame with the origin at the top-left of the visible area and y growing downwards, building
// operations that place pictures, buttons and labels in that frame with a rising drawing order,
// message bubbles, the dialog-ownership convention and a drifting-sprite loop.
#include <string>

#include "engine/base/Geometry.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"

class GraphicsBase : public engine::Layer {
public:
    // The font of every TTF label of the building operations, unless "fonts/advertregular.ttf" is asked.
    static const char* const fontName;
    // The font of every bitmap-font label.
    static const char* const BMfontName;
    // The only font a caller may choose instead of fontName.
    static const char* const advertFontName;

    // A plain layer for dialog content; the caller runs one of the initBase variants on it.
    static GraphicsBase* create();

    // Metrics from the visible area.
    bool initBase();
    // Metrics from the given size; the layer becomes w x h with its anchor at its lower-left corner.
    bool initBase(float w, float h);

    // The button's top-left corner at (x, y); each button sits in its own menu at (0, 0).
    engine::MenuItemImage* addButton(float x, float y, const std::string& normal, const std::string& selected,
                                     const std::string& disabled, const engine::MenuCallback& callback,
                                     engine::Node* parent = nullptr);
    // The picture's top-left corner at (x, y), scaled by ratioX/ratioY.
    engine::Sprite* addGraphics(float x, float y, const std::string& picture, engine::Node* parent = nullptr);
    // A TTF label centred at (x, y).
    engine::Label* addLabel(float x, float y, const std::string& text, const std::string& font, int size,
                            engine::Node* parent = nullptr);
    engine::Label* addLabel(float x, float y, const std::string& text, int size,
                            engine::Node* parent = nullptr);
    // A bitmap-font label near (x, y), shifted 10 left and 40 up, scaled so that size 32 is the font's
    // own size at the design width.
    engine::Label* addBMLabel(float x, float y, const std::string& text, int size,
                              engine::Node* parent = nullptr);

    // Labels that rise and then remove themselves.
    engine::Label* showMessageBubble(float x, float y, const std::string& text, int size, float rise);
    engine::Label* showMessageBubbleBM(float x, float y, const std::string& text, int size, float rise);
    void removeMessageBubble(engine::Node* node);

    // An endless four-leg drift (types 1 to 4; any other type leaves the sprite alone).
    void animateGraphics(engine::Sprite* sprite, float d1, float d2, int type);

    // Opens DIALOG as a modal dialog of this screen (added to PARENT, this layer when null, at Z).
    void openDialog(GraphicsBase* dialog, int z, engine::Node* parent = nullptr);
    // A dialog's close path: frees its owner's input, then removes the dialog.
    static void closeDialog(GraphicsBase* dialog);

    // Hooks of the leaderboard's backup and restore; the other screens keep the defaults.
    virtual std::string getBackupData();
    virtual bool restoreData(const std::string& data);
    virtual void notificationScore(int score, engine::Ref* object);

    // Placement of an object of content size (cw, ch) whose top-left corner is at (x, y).
    engine::Vec2 placeTopLeft(float x, float y, float cw, float ch) const;
    // Placement of a label centred at (x, y).
    engine::Vec2 placeCentre(float x, float y) const;
    // Shrinks a label wider than the view (less a margin) and moves it sideways wholly inside.
    void keepOnScreen(engine::Label* label) const;
    // The uniform scale of a bitmap-font label of the given size.
    static float bmLabelScale(int size);
    // The design width that text sizes are measured against.
    static float designWidth();
    // The text size unit: design width / 480 x 21, 56 at the design width of 1280. Text sizes are
    // multiples of it.
    static float textUnit();

    int screenW = 0;
    int screenH = 0;
    float ratioX = 1.0f;
    float ratioY = 1.0f;
    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;
    float viewW = 0.0f;
    float viewH = 0.0f;
    int nextZ = 0;
    bool bDialogOpen = false;
    GraphicsBase* ownerLayer = nullptr;

protected:
    GraphicsBase() = default;
    ~GraphicsBase() override;

    // Adds a child with the building operations' drawing order: after the parent's children when
    // one is given, else at nextZ of this layer.
    void addBuilt(engine::Node* child, engine::Node* parent);

private:
    bool initCommon();
};
