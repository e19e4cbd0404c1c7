/*
 * Shows a shuffled catalogue of games as pages of tappable icons in a horizontal table, either as
 * a plain list or as an exit prompt. create and init only prepare the dialog; getPopupLayer fills
 * the catalogue, adds the captions and buttons, and creates the table. The table then calls back
 * for the number of cells, their size and their content, and each cell is one page of the grid. An
 * icon's tag is its index in the shuffled catalogue, which gameClicked uses to find the package to
 * pass to the Java side.
 */
#include "menus/GamesLayer.h"

#include <utility>

#include "app/gameData.h"
#include "app/javaInvoke.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"

namespace {
// Must equal pageRows * pageCols as set in init, since the page count and the item index both
// build on it.
constexpr int kPerPage = 8;

}  // namespace

bool GamesLayer::bExitAd = false;

gameItem* gameItem::create(const std::string& title, const std::string& package, const std::string& icon) {
    auto* item = new gameItem();
    item->title = engine::RefString::create(title);
    item->package = engine::RefString::create(package);
    item->icon = engine::RefString::create(icon);
    // The item holds its own reference to each string, and the destructor gives it back. Without
    // it the strings could go while the item still points to them.
    item->title->retain();
    item->package->retain();
    item->icon->retain();
    item->autorelease();
    return item;
}

gameItem::~gameItem() {
    title->release();
    package->release();
    icon->release();
}

const std::vector<GamesLayer::Entry>& GamesLayer::catalogueEntries() {
    // The same list as res/catalogue.json, which draws the icons.
    static const std::vector<Entry> entries = {
        {"Pemko's World", "var.ud.udivovivuz", "games/pemko.png"},
        {"Pebble Dash", "com.zq.pebbledash", "games/pebbledash.png"},
        {"Bubble Bakery", "com.varno.bubblebakery", "games/bubblebakery.png"},
        {"Rocket Otter", "com.varno.rocketotter", "games/rocketotter.png"},
        {"Jelly Jump", "com.varno.jellyjump", "games/jellyjump.png"},
        {"Tiny Tanks", "com.varno.tinytanks", "games/tinytanks.png"},
        {"Color Snake", "com.varno.colorsnake", "games/colorsnake.png"},
        {"Pirate Parrot", "com.varno.pirateparrot", "games/pirateparrot.png"},
        {"Puzzle Garden", "com.varno.puzzlegarden", "games/puzzlegarden.png"},
        {"Sky Kites", "com.varno.skykites", "games/skykites.png"},
        {"Mahjong Meadow", "com.varno.mahjongmeadow", "games/mahjongmeadow.png"},
        {"Penguin Slide", "com.varno.penguinslide", "games/penguinslide.png"},
        {"Fruit Flip", "com.varno.fruitflip", "games/fruitflip.png"},
        {"Space Sweeper", "com.varno.spacesweeper", "games/spacesweeper.png"},
        {"Candy Cannon", "com.varno.candycannon", "games/candycannon.png"},
        {"Brick Blaster", "com.varno.brickblaster", "games/brickblaster.png"},
        {"Dino Dash", "com.varno.dinodash", "games/dinodash.png"},
        {"Word Owl", "com.varno.wordowl", "games/wordowl.png"},
    };
    return entries;
}

GamesLayer* GamesLayer::create() {
    auto* dialog = new GamesLayer();
    if (!dialog->init()) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

GamesLayer::~GamesLayer() {
    // The table calls back into this dialog while it goes; it goes first.
    if (gamesTable) {
        gamesTable->setDataSource(nullptr);
        gamesTable->setDelegate(nullptr);
    }
    // Done here rather than left to the base class, whose destructor runs after the catalogue is
    // gone. The page buttons also hold a plain pointer to this dialog.
    removeAllChildrenWithCleanup(true);
    for (gameItem* item : catalogue) item->release();
}

// Sets only the grid; the dialog stays empty until getPopupLayer, which divides by these values
// and so must come after init.
bool GamesLayer::init() {
    if (!initBase()) return false;
    setFocusScope(true);
    pageRows = 2;
    pageCols = 4;
    return true;
}

GamesLayer* GamesLayer::getPopupLayer() {
    // The shared flag is copied, so it has to be set before this call, and changing it later does
    // not alter an open dialog. It is not reset here.
    exitMode = bExitAd;
    for (gameItem* item : catalogue) item->release();
    catalogue.clear();
    for (const Entry& e : catalogueEntries()) {
        gameItem* item = gameItem::create(e.title, e.package, e.icon);
        // The vector stores plain pointers and create returns an autoreleased item, so this
        // reference keeps the item alive. It is released on the next filling or in the destructor.
        item->retain();
        catalogue.push_back(item);
    }
    // A new order on every opening, so every game gets its turn on the first page.
    const uint32_t last = static_cast<uint32_t>(catalogue.size() - 1);
    // The last > 0 test avoids a modulo by zero when the list has a single entry.
    for (int i = static_cast<int>(last); i >= 0 && last > 0; --i)
        std::swap(catalogue[static_cast<size_t>(i)], catalogue[engine::randomUInt32() % last]);

    addGraphics(0, 0, "bg14.png");
    const float mid = static_cast<float>(screenW / 2);
    auto black = [](engine::Label* label) {
        if (label) label->setColor(engine::Color3B::BLACK);
    };
    if (exitMode) {
        black(addLabel(mid, 50, "Exit Game", static_cast<int>(textUnit() * 0.8f)));
        black(addLabel(mid, 150, "More games from same developer, tap icon to download",
                       static_cast<int>(textUnit() * 0.5f)));
    } else {
        black(addLabel(mid, 40, "More Games from same Developer", static_cast<int>(textUnit() * 0.75f)));
        black(addLabel(mid, 110, "Tap icon to download game", static_cast<int>(textUnit() * 0.6f)));
    }
    const char* closePicture = exitMode ? "leaderboard/btexit.png" : "leaderboard/btclose.png";
    if (auto* closeButton = addButton(static_cast<float>(screenW - 177), 15, closePicture, closePicture,
                                      closePicture, [this](engine::Ref* s) { menuCloseCallback(s); }))
        closeButton->setScale(1.3f);
    if (exitMode) {
        if (auto* cancel =
                addButton(27, 15, "leaderboard/btcancel.png", "leaderboard/btcancel.png",
                          "leaderboard/btcancel.png", [this](engine::Ref* s) { menuCancelCallback(s); }))
            cancel->setScale(1.3f);
    }

    // The grid sizes are in place before the table exists, because its callbacks read them. Here a
    // row is 480 / 2 = 240 high and a column 1220 / 4 = 305 wide.
    pageW = 1220;
    pageH = 480;
    rowH = pageH / pageRows;
    colW = pageW / pageCols;
    gamesTable =
        engine::TableView::create(this, engine::Size(static_cast<float>(pageW), static_cast<float>(pageH)));
    if (gamesTable) {
        gamesTable->setDirection(engine::TableView::Direction::HORIZONTAL);
        gamesTable->setVerticalFillOrder(engine::TableView::VerticalFillOrder::TOP_DOWN);
        gamesTable->setPosition(engine::Vec2(30.0f, 90.0f));
        gamesTable->setDelegate(this);
        addChild(gamesTable, nextZ++);
        gamesTable->reloadData();
    }
    return this;
}

ssize_t GamesLayer::numberOfCellsInTableView(engine::TableView* /*table*/) {
    // Integer division plus one page for the remainder: 18 games give 18 / 8 + 1 = 3 pages, the
    // last holding two.
    return static_cast<ssize_t>(catalogue.size() / kPerPage + 1);
}

engine::Size GamesLayer::tableCellSizeForIndex(engine::TableView* /*table*/, ssize_t /*idx*/) {
    return engine::Size(static_cast<float>(pageW), static_cast<float>(pageH));
}

engine::TableViewCell* GamesLayer::tableCellAtIndex(engine::TableView* /*table*/, ssize_t idx) {
    engine::TableViewCell* cell = engine::TableViewCell::create();
    GraphicsBase* page = GraphicsBase::create();
    // If the page cannot be made, the table still gets a cell for this index, just an empty one.
    if (!page || !page->initBase(static_cast<float>(pageW), static_cast<float>(pageH))) return cell;
    cell->addChild(page, 1);
    const int count = static_cast<int>(catalogue.size());
    for (int r = 0; r < pageRows; ++r) {
        for (int c = 0; c < pageCols; ++c) {
            // Pages fill row by row: page 1, row 1, column 2 (all from 0) is 8 + 4 + 2 = 14. The 4
            // is the column count and must follow pageCols.
            const int e = static_cast<int>(idx) * kPerPage + r * 4 + c;
            // On the last page the catalogue can run out; the remaining places stay blank.
            if (e >= count) return cell;
            // The middle of the column, which the base picture, icon and title are placed around:
            // column 2 gives 610 + 152 = 762.
            const float g = static_cast<float>(c * colW + colW / 2);
            const float top = static_cast<float>(rowH * r);
            const gameItem* item = catalogue[static_cast<size_t>(e)];
            page->addGraphics(g - 79, top, "games/gamebase.png");
            const std::string& icon = item->icon->getString();
            if (auto* button = page->addButton(g - 36, top + 22, icon, icon, icon,
                                               [this](engine::Ref* s) { gameClicked(s); })) {
                button->setScale(1.6f);
                // An index into the catalogue in its present order, so reordering it without
                // reloading the table would make icons open the wrong game.
                button->setTag(e);
            }
            if (engine::Label* title = page->addLabel(g, top + 175, item->title->getString(),
                                                      static_cast<int>(textUnit() * 0.55f)))
                title->setColor(engine::Color3B::BLACK);
        }
    }
    return cell;
}

// The icon buttons handle taps themselves, so a touch on the rest of a page does nothing.
void GamesLayer::tableCellTouched(engine::TableView* /*table*/, engine::TableViewCell* /*cell*/) {}

void GamesLayer::gameClicked(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button) return;
    const int e = button->getTag();
    // Keeps a tag outside the catalogue from being used as an index.
    if (e < 0 || e >= static_cast<int>(catalogue.size())) return;
    javaInvoke::showAppDownload(catalogue[static_cast<size_t>(e)]->package->getCString(),
                                gameData::DownloadMarket);
}

void GamesLayer::close() {
    closeDialog(this);
}

void GamesLayer::menuCloseCallback(engine::Ref* /*sender*/) {
    // In the exit mode this button ends the program through the director, while cancel and Back
    // only close the dialog. Otherwise it closes the dialog too.
    if (exitMode) {
        engine::Director::getInstance()->end();
        return;
    }
    close();
}

void GamesLayer::menuCancelCallback(engine::Ref* /*sender*/) {
    close();
}

void GamesLayer::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    if (key != engine::KeyCode::KEY_BACK) return;
    // Back leaves the dialog (in the exit mode: stays in the game) and goes no further.
    if (event) event->stopPropagation();
    close();
}
