/*
 * Turns positions measured down from the top left into the engine's y-up coordinates and hangs
 * pictures, buttons and labels on a layer. One of the initBase variants has to run first, because
 * the placing functions read visibleOrigin, viewH and the ratios it sets. The building operations
 * make their node, place it and hand it to addBuilt, which picks the drawing order. Message
 * bubbles are such labels, fitted into the view and given an action that ends in their removal. A
 * dialog finds its opener again through ownerLayer, so closing it can lower the flag that opening
 * it raised.
 */
#include "ui/GraphicsBase.h"

#include "app/gameSound.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Menu.h"

using engine::Director;
using engine::Label;
using engine::Node;
using engine::Vec2;

const char* const GraphicsBase::fontName = "fonts/font.fnt";
const char* const GraphicsBase::BMfontName = "fonts/font2.fnt";
const char* const GraphicsBase::advertFontName = "fonts/advertregular.ttf";

// Runs only the engine's own initialisation. Until initBase follows, viewH is 0, so a label asked
// for at y 100 would be placed at -100, below the layer's origin.
GraphicsBase* GraphicsBase::create() {
    auto* layer = new GraphicsBase();
    if (!layer->Layer::init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GraphicsBase::~GraphicsBase() {
    // The children go first so that the pictures only this screen showed are unused by now and
    // leave the cache with it, not one screen change later.
    removeAllChildrenWithCleanup(true);
    Director::getInstance()->getTextureCache()->removeUnusedTextures();
}

bool GraphicsBase::initCommon() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    visibleSize = Director::getInstance()->getVisibleSize();
    visibleOrigin = Director::getInstance()->getVisibleOrigin();
    nextZ = 0;
    bDialogOpen = false;
    // Initialise a dialog before openDialog, not after: this forgets the owner, and closeDialog
    // could then no longer lower the owner's flag.
    ownerLayer = nullptr;
    return true;
}

bool GraphicsBase::initBase() {
    if (!initCommon()) return false;
    float vw = visibleSize.width;
    float vh = visibleSize.height;
    screenW = static_cast<int>(vw);
    screenH = static_cast<int>(vh);
    viewW = vw;
    viewH = vh;
    // Just under 1 when the visible size is fractional, so placed objects stay on whole units.
    ratioX = vw != 0.0f ? static_cast<float>(screenW) / vw : 1.0f;
    // A height of 800.5 gives 800 / 800.5, about 0.9994; a height of 0 gives 1 instead of a
    // division by zero.
    ratioY = vh != 0.0f ? static_cast<float>(screenH) / vh : 1.0f;
    return true;
}

bool GraphicsBase::initBase(float w, float h) {
    if (!initCommon()) return false;
    screenW = static_cast<int>(w);
    screenH = static_cast<int>(h);
    // The fraction is cut here, unlike in the other variant, so viewW equals screenW and no ratio
    // is needed. The content size below still gets w and h uncut.
    viewW = static_cast<float>(screenW);
    viewH = static_cast<float>(screenH);
    ratioX = 1.0f;
    ratioY = 1.0f;
    setContentSize(engine::Size(w, h));
    setAnchorPoint(Vec2(0.0f, 0.0f));
    return true;
}

// The result is the object's centre, so it suits nodes anchored in their middle. In a 1280 x 800
// view with its origin at 0 and ratios of 1, a 200 x 80 picture at (100, 50) gets (200, 710).
Vec2 GraphicsBase::placeTopLeft(float x, float y, float cw, float ch) const {
    return Vec2(visibleOrigin.x + (x + cw / 2) * ratioX, visibleOrigin.y + viewH - (y + ch / 2) * ratioY);
}

Vec2 GraphicsBase::placeCentre(float x, float y) const {
    return Vec2(visibleOrigin.x + ratioX * x, visibleOrigin.y + viewH - ratioY * y);
}

float GraphicsBase::designWidth() {
    engine::GLView* view = Director::getInstance()->getOpenGLView();
    // Without a GL view the director's window width stands in.
    return view ? view->getDesignResolutionSize().width : Director::getInstance()->getWinSize().width;
}

float GraphicsBase::textUnit() {
    return designWidth() / 480 * 21;
}

float GraphicsBase::bmLabelScale(int size) {
    // The bitmap font is drawn at 1.75 text units.
    double numerator = static_cast<double>(size) * 1.75;
    // At a design width of 1280 the unit is 56, so size 48 gives 84 / 56 = 1.5.
    return static_cast<float>(numerator / textUnit());
}

// Passing this layer itself as the parent is not the same as passing null: the order then comes
// from the number of children, and nextZ does not advance.
void GraphicsBase::addBuilt(Node* child, Node* parent) {
    if (parent) {
        parent->addChild(child, static_cast<int>(parent->getChildrenCount()) + 1);
    } else {
        addChild(child, nextZ);
        ++nextZ;
    }
}

engine::MenuItemImage* GraphicsBase::addButton(float x, float y, const std::string& normal,
                                               const std::string& selected, const std::string& disabled,
                                               const engine::MenuCallback& callback, Node* parent) {
    // Every button of the game is made here, so every press is heard.
    auto* button = engine::MenuItemImage::create(normal, selected, disabled, [callback](Ref* sender) {
        // The sound comes before the callback, and a button without a callback still makes it.
        gameSound::play(SoundEvent::ButtonPress);
        if (callback) callback(sender);
    });
    if (!button) return nullptr;
    const engine::Size& size = button->getContentSize();
    // Only the position follows the ratios; unlike a picture from addGraphics, the button itself
    // is not scaled.
    button->setPosition(placeTopLeft(x, y, size.width, size.height));
    // One menu per button, so buttons can go to any parent and anywhere on it.
    auto* menu = engine::Menu::createWithItem(button);
    menu->setPosition(Vec2(0.0f, 0.0f));
    addBuilt(menu, parent);
    return button;
}

engine::Sprite* GraphicsBase::addGraphics(float x, float y, const std::string& picture, Node* parent) {
    auto* sprite = engine::Sprite::create(picture);
    if (!sprite) return nullptr;
    sprite->setScaleX(ratioX);
    sprite->setScaleY(ratioY);
    // This size must be the unscaled one: placeTopLeft applies the ratios itself, and a scaled
    // size would count them twice.
    const engine::Size& size = sprite->getContentSize();
    sprite->setPosition(placeTopLeft(x, y, size.width, size.height));
    addBuilt(sprite, parent);
    return sprite;
}

Label* GraphicsBase::addLabel(float x, float y, const std::string& text, const std::string& font, int size,
                              Node* parent) {
    // The names are compared by their text, not by pointer, and a font other than these two is
    // silently replaced by fontName.
    const std::string& chosen = font == advertFontName ? font : std::string(fontName);
    // The size is enlarged by a tenth: 40 is asked of the font as 44.
    auto* label = Label::createWithTTF(text, chosen, static_cast<float>(size) * 1.1f, engine::Size(),
                                       engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    if (!label) return nullptr;
    label->setPosition(placeCentre(x, y));
    addBuilt(label, parent);
    return label;
}

Label* GraphicsBase::addLabel(float x, float y, const std::string& text, int size, Node* parent) {
    return addLabel(x, y, text, fontName, size, parent);
}

Label* GraphicsBase::addBMLabel(float x, float y, const std::string& text, int size, Node* parent) {
    auto* label = Label::createWithBMFont(BMfontName, text, engine::TextHAlignment::LEFT, 0, Vec2());
    if (!label) return nullptr;
    // The shift is added after the flip to y-up, so a positive y raises the label: (640, 200) in
    // an 800 high view with its origin at 0 ends at (630, 640).
    label->setPosition(placeCentre(x, y) + Vec2(-10.0f, 40.0f));
    addBuilt(label, parent);
    label->setScale(bmLabelScale(size));
    return label;
}

Label* GraphicsBase::showMessageBubble(float x, float y, const std::string& text, int size, float rise) {
    Label* label = addLabel(x, y, text, fontName, size, this);
    if (!label) return nullptr;
    // Fitting once is enough, because the move that follows is purely vertical.
    keepOnScreen(label);
    label->setColor(engine::Color3B::WHITE);
    // The bubble is this layer's child, so the call-back cannot outlive the layer.
    label->runAction(engine::Sequence::create(
        engine::MoveBy::create(3.0f, Vec2(0.0f, rise + 50.0f)),
        engine::CallFuncN::create([this](Node* n) { removeMessageBubble(n); }), nullptr));
    return label;
}

Label* GraphicsBase::showMessageBubbleBM(float x, float y, const std::string& text, int size, float rise) {
    // The size grows by half and loses its fraction, so 21 becomes 31. The null parent makes this
    // bubble use up a nextZ, which the TTF bubble does not.
    Label* label = addBMLabel(x, y, text, static_cast<int>(size * 1.5), nullptr);
    if (!label) return nullptr;
    keepOnScreen(label);
    label->runAction(engine::Sequence::create(
        engine::MoveBy::create(1.4f, Vec2(0.0f, rise)),
        engine::CallFuncN::create([this](Node* n) { removeMessageBubble(n); }), nullptr));
    return label;
}

void GraphicsBase::keepOnScreen(Label* label) const {
    // Text may run wider than the layouts allow for: a long line shrinks to the view's width less a
    // margin of a twentieth on either side, then moves sideways until it lies wholly inside.
    const float margin = viewW * 0.05f;
    const float room = viewW - 2.0f * margin;
    // Only the horizontal scale is read, but setScale below sets both, so the label is expected to
    // be scaled uniformly.
    const float scale = label->getScaleX();
    float width = label->getContentSize().width * scale;
    // An empty text or a view without width leaves nothing to fit, and the division below needs a
    // width above 0.
    if (room <= 0.0f || width <= 0.0f) return;
    if (width > room) {
        // In a view 1280 wide the margin is 64 and the room 1152, so a label 1440 wide at scale 1
        // shrinks to 0.8.
        label->setScale(scale * room / width);
        width = label->getContentSize().width * label->getScaleX();
    }
    // The anchor decides where the left edge lies: a centred label 300 wide at x 100 starts at
    // -50, and with a minLeft of 64 it moves by 114 to x 214.
    const float left = label->getPositionX() - width * label->getAnchorPoint().x;
    const float minLeft = visibleOrigin.x + margin;
    const float maxLeft = visibleOrigin.x + viewW - margin - width;
    if (left < minLeft)
        label->setPositionX(label->getPositionX() + (minLeft - left));
    else if (left > maxLeft)
        label->setPositionX(label->getPositionX() - (left - maxLeft));
}

void GraphicsBase::removeMessageBubble(Node* node) {
    if (node) node->removeFromParentAndCleanup(true);
}

// The legs last d1, 1, d2 and 2 seconds. The sprite's current height is the upper lane and -h the
// lower one, so set its position before calling this.
void GraphicsBase::animateGraphics(engine::Sprite* sprite, float d1, float d2, int type) {
    if (!sprite) return;
    const double w = screenW;
    const float h = viewH;
    const float y0 = sprite->getPositionY();
    auto at = [w](double factor) { return static_cast<float>(factor * w); };

    Vec2 start, leg1, leg2, leg3, leg4;
    bool place = true;
    switch (type) {
        case 1:
            start = Vec2(at(-2.2), y0);
            leg1 = Vec2(at(2.2), y0);
            leg2 = Vec2(at(2.2), -h);
            leg3 = Vec2(at(-2.2), -h);
            leg4 = Vec2(at(-2.2), y0);
            break;
        case 2:
            start = Vec2(at(2.2), y0);
            leg1 = Vec2(at(-2.2), y0);
            leg2 = Vec2(at(-2.2), -h);
            leg3 = Vec2(at(2.2), -h);
            leg4 = Vec2(at(2.2), y0);
            break;
        case 3:
            // This drift sets off from wherever the sprite is; only later laps begin at the end of
            // leg4.
            place = false;
            leg1 = Vec2(at(-2.0), y0);
            leg2 = Vec2(at(2.0), -h);
            leg3 = Vec2(at(-1.0), -h);
            leg4 = Vec2(at(-1.0), y0);
            break;
        case 4:
            start = Vec2(at(-0.3), y0);
            leg1 = Vec2(at(2.0), y0);
            leg2 = Vec2(at(2.0), -h);
            leg3 = Vec2(at(-0.3), -h);
            leg4 = Vec2(at(-0.3), y0);
            break;
        default:
            // No such drift: the sprite stays where it is.
            return;
    }
    if (place) sprite->setPosition(start);
    // The targets are absolute, so a lap starts where the last one ended. Where a start is set,
    // leg4 must equal it, or the first lap would differ from the rest.
    auto* loop = engine::Sequence::create(
        engine::MoveTo::create(d1, leg1), engine::MoveTo::create(1.0f, leg2),
        engine::MoveTo::create(d2, leg3), engine::MoveTo::create(2.0f, leg4), nullptr);
    sprite->runAction(engine::RepeatForever::create(loop));
}

void GraphicsBase::openDialog(GraphicsBase* dialog, int z, Node* parent) {
    // Returning before the flag is raised keeps a dialog that could not be created from leaving
    // this screen marked as covered.
    if (!dialog) return;
    bDialogOpen = true;
    // The owner is the screen that opened the dialog, even when another node becomes its parent.
    // The pointer is not retained, so the owner must still exist when closeDialog runs.
    dialog->ownerLayer = this;
    (parent ? parent : this)->addChild(dialog, z);
    gameSound::play(SoundEvent::DialogOpens);
}

void GraphicsBase::closeDialog(GraphicsBase* dialog) {
    if (!dialog) return;
    // The owner takes taps again before the dialog goes.
    if (dialog->ownerLayer) dialog->ownerLayer->bDialogOpen = false;
    // If the parent held the last reference, this destroys the dialog, so callers must not use it
    // afterwards.
    dialog->removeFromParentAndCleanup(true);
}

std::string GraphicsBase::getBackupData() {
    return std::string();
}

bool GraphicsBase::restoreData(const std::string& /*data*/) {
    return true;
}

void GraphicsBase::notificationScore(int /*score*/, engine::Ref* /*object*/) {}
