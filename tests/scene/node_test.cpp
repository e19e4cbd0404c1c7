/*
 * Checks the node tree: child order, drawing order, transforms, inherited opacity and colour, and
 * reference counts. Most tests build a small detached tree and read results straight from it,
 * without running a frame or a scene. Transform tests compare against corners worked out by hand,
 * with y pointing up and positive rotation turning clockwise.
 */
#include <cmath>

#include "SceneTestSupport.h"

using namespace engine;
using scenetest::SceneTest;

namespace {

class NodeTest : public SceneTest {};

// The tolerance absorbs float rounding, since the sine and cosine of a right angle don't come out
// exact. The axis label tells which half of a failed comparison was off.
void expectNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
}

// Reads the children in the order the parent holds them, so a test can state the sorted order as a
// plain list of tags.
std::vector<int> tagsOf(Node* parent) {
    std::vector<int> tags;
    for (Node* child : parent->getChildren()) tags.push_back(child->getTag());
    return tags;
}

TEST_F(NodeTest, ChildrenSortByZThenInsertionAndReorderGoesLast) {
    Node* parent = Node::create();
    parent->addChild(Node::create(), 2, 1);
    parent->addChild(Node::create(), -1, 2);
    parent->addChild(Node::create(), 2, 3);
    parent->addChild(Node::create(), 0, 4);
    parent->addChild(Node::create(), -1, 5);
    // By z: -1 holds tags 2 and 5, 0 holds 4, and 2 holds 1 and 3, each group in the order of
    // adding.
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{2, 5, 4, 1, 3}));

    // Moving a child to an order it already shares puts it behind the ones that were there.
    parent->getChildByTag(2)->setLocalZOrder(2);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{5, 4, 1, 3, 2}));
}

// Records the order in which nodes draw their own picture.
class DrawRecorder : public Node {
public:
    // The order pointer may be null only for a node that is never drawn, because draw writes
    // through it unchecked.
    static DrawRecorder* create(std::vector<int>* order, int id) {
        auto* n = new DrawRecorder();
        n->order_ = order;
        n->id_ = id;
        n->autorelease();
        return n;
    }
    void draw(Renderer&, const AffineTransform&) override { order_->push_back(id_); }

private:
    std::vector<int>* order_ = nullptr;
    int id_ = 0;
};

// The ids differ from the z orders on purpose: 2 has z -1 and precedes the parent 0, then come 5
// at z 0 and 1 at z 1. Node 4 is itself visible but is skipped with its hidden parent 3.
TEST_F(NodeTest, NegativeChildrenDrawBehindTheParentAndInvisibleSubtreesNotAtAll) {
    std::vector<int> order;
    Node* parent = DrawRecorder::create(&order, 0);
    parent->addChild(DrawRecorder::create(&order, 1), 1);
    parent->addChild(DrawRecorder::create(&order, 2), -1);
    Node* hidden = DrawRecorder::create(&order, 3);
    hidden->addChild(DrawRecorder::create(&order, 4));
    hidden->setVisible(false);
    parent->addChild(hidden, 0);
    parent->addChild(DrawRecorder::create(&order, 5), 0);
    // The recorders ignore the renderer they are handed, so one built on a null pointer will do.
    Renderer renderer(nullptr);
    parent->visit(renderer, AffineTransform::IDENTITY);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 5, 1}));
}

TEST_F(NodeTest, DefaultAnchorsAndIgnoringTheAnchor) {
    EXPECT_EQ(Node::create()->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(Layer::create()->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(Scene::create()->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(Sprite::create()->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(MenuItem::create()->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(Label::create()->getAnchorPoint(), Vec2(0.5f, 0.5f));

    Node* n = Node::create();
    n->setContentSize(Size(100, 40));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(60, 760);
    // The centre anchor shifts the box by half its size: 60 - 50 = 10 and 760 - 20 = 740. When the
    // anchor is ignored for positioning, the position is the bottom-left corner itself.
    EXPECT_EQ(n->getBoundingBox(), Rect(10, 740, 100, 40));
    n->setIgnoreAnchorPointForPosition(true);
    EXPECT_EQ(n->getBoundingBox(), Rect(60, 760, 100, 40));
}

TEST_F(NodeTest, BoundingBoxFollowsScaleAndRotationAroundTheAnchor) {
    Node* n = Node::create();
    n->setContentSize(Size(100, 40));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(200, 100);
    // Scaled to 200 x 20 around (200, 100), the box spans 200 ± 100 and 100 ± 10.
    n->setScale(2.0f, 0.5f);
    Rect box = n->getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMinX(), 100);
    EXPECT_FLOAT_EQ(box.getMaxX(), 300);
    EXPECT_FLOAT_EQ(box.getMinY(), 90);
    EXPECT_FLOAT_EQ(box.getMaxY(), 110);

    n->setScale(1.0f);
    // The quarter turn swaps the sides to 40 x 100, giving 200 ± 20 and 100 ± 50. The scale is
    // reset first so that only the rotation counts.
    n->setRotation(90);
    box = n->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 180, 1e-3);
    EXPECT_NEAR(box.getMaxX(), 220, 1e-3);
    EXPECT_NEAR(box.getMinY(), 50, 1e-3);
    EXPECT_NEAR(box.getMaxY(), 150, 1e-3);
}

TEST_F(NodeTest, NestedRotationScaleAndFlipGiveTheExpectedWorldCorners) {
    // A parent turned 90 degrees clockwise about its bottom-left corner at (100, 100), holding a
    // child scaled 2 x 3 and mirrored by a negative x scale.
    Node* parent = Node::create();
    parent->setContentSize(Size(50, 50));
    parent->setPosition(100, 100);
    // With this turn, a parent point (x, y) lands at world (100 + y, 100 - x). Both anchors are
    // (0, 0), so the content sizes don't shift anything.
    parent->setRotation(90);
    Node* child = Node::create();
    child->setContentSize(Size(10, 10));
    child->setPosition(20, 0);
    child->setScale(-2.0f, 3.0f);
    parent->addChild(child);

    // Clockwise by 90: local +x points down the screen (-y), local +y points right (+x).
    expectNear(parent->convertToWorldSpace(Vec2(10, 0)), Vec2(100, 90));
    expectNear(parent->convertToWorldSpace(Vec2(0, 10)), Vec2(110, 100));

    // Child corners: (0,0) -> parent (20,0); (10,0) -> parent (0,0) (mirrored, 2x); (0,10) -> (20,30).
    expectNear(child->convertToWorldSpace(Vec2(0, 0)), Vec2(100, 80));
    expectNear(child->convertToWorldSpace(Vec2(10, 0)), Vec2(100, 100));
    expectNear(child->convertToWorldSpace(Vec2(0, 10)), Vec2(130, 80));
    // The child's scale and position take (10, 10) to (20 - 20, 30) = (0, 30) in the parent, which
    // the turn takes to (130, 100).
    expectNear(child->convertToWorldSpace(Vec2(10, 10)), Vec2(130, 100));

    // And back.
    expectNear(child->convertToNodeSpace(Vec2(130, 100)), Vec2(10, 10));
    expectNear(child->convertToNodeSpace(child->convertToWorldSpace(Vec2(3.5f, 7.25f))), Vec2(3.5f, 7.25f));
}

// The switch sits on the parent and is off at first, so the child shows its own 128. Once on, the
// two multiply: 128 * 128 / 255 is about 64. Enabling colour after setting it still reaches the
// child, whose own white leaves the parent's colour unchanged.
TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhereEnabled) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    parent->setColor(Color3B(255, 0, 128));
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 0, 128));
}

TEST_F(NodeTest, TagsNamesAndRemovalReleaseTheChild) {
    Node* parent = Node::create();
    // Without this reference the pool drain below would destroy the parent, as nothing else owns
    // it.
    parent->retain();
    Node* child = Node::create();
    parent->addChild(child, 0, 7);
    child->setName("seven");
    EXPECT_EQ(parent->getChildByTag(7), child);
    EXPECT_EQ(parent->getChildByName("seven"), child);
    EXPECT_EQ(child->getParent(), parent);
    child->retain();
    // The child has three references here: the pool's, the parent's and the test's. Draining takes
    // away the pool's, and removal by tag then takes the parent's.
    AutoreleasePool::current().drain();
    EXPECT_EQ(child->getReferenceCount(), 2u);  // ours and the parent's
    parent->removeChildByTag(7);
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    child->release();
    parent->release();
}

// Layer lives in a named namespace and DrawRecorder in an unnamed one, and both prefixes must go.
// The null order is fine because this node is never drawn.
TEST_F(NodeTest, ClassNamesAreDemangledWithoutNamespaces) {
    EXPECT_EQ(demangledClassName(Layer::create()), "Layer");
    EXPECT_EQ(demangledClassName(DrawRecorder::create(nullptr, 0)), "DrawRecorder");
}

}  // namespace
