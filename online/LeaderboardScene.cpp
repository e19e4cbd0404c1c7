/*
 * Runs the leaderboard screen and its exchange with the score service. Tab taps go to
 * showScreen(), which builds a page on its first visit and afterwards only shows or hides it.
 * Requests are built with JSONX and sent under a command name; the answer comes back as a
 * notification to requestResponse(), which picks the handler by that name, and the handler updates
 * gameData, the labels or a list page. List requests of all screens share one queue. With bSilent
 * set, an instance handles only device key and rank answers.
 */
#include "online/LeaderboardScene.h"

#include <cstdio>
#include <cstdlib>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "app/gameSound.h"
#include "app/javaInvoke.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/Scale9Sprite.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "online/JSONX.h"
#include "online/LoginDialog.h"
#include "online/ServiceResponse.h"
#include "online/base64.h"

using engine::Color3B;
using engine::Node;
using engine::Vec2;

// Read by init(): 0 builds the full screen, any other value leaves a bare layer without pages or
// observers, which can still send requests.
int LeaderboardScene::UIType = 0;
const char* const LeaderboardScene::fontName = "Arial Bold";
const char* const LeaderboardScene::pref = "leaderboard/";
std::string LeaderboardScene::modulus;
std::string LeaderboardScene::delement;

namespace {

const char* const kTag = "Leaderboard";
// The command of the score post that follows a restore.
const char* const kRestoredScore = "restoredscore";
const Color3B kRed(255, 0, 0);
const Color3B kGreen(0, 255, 0);
const Color3B kBlack(0, 0, 0);
const Color3B kWhite(255, 255, 255);

std::string picture(const std::string& name) {
    return std::string(LeaderboardScene::pref) + name;
}

void post(const char* name, const std::string& text) {
    engine::NotificationCenter::getInstance().postNotification(name, engine::RefString::create(text));
}

std::string boxText(engine::EditBox* box) {
    return box ? box->getText() : std::string();
}

engine::Label* ttf(const std::string& text, float size, float w, float h, engine::TextHAlignment ha,
                   engine::TextVAlignment va, const Color3B& colour) {
    auto* label =
        engine::Label::createWithTTF(text, LeaderboardScene::fontName, size, engine::Size(w, h), ha, va);
    if (label) label->setColor(colour);
    return label;
}

}  // namespace

// The row comes back autoreleased. takeList() retains what it keeps, and each of those retains is
// paid back when the list is replaced or the screen is destroyed.
score* score::create() {
    auto* row = new score();
    row->autorelease();
    return row;
}

engine::Scene* LeaderboardScene::scene() {
    auto* scene = engine::Scene::create();
    if (auto* layer = LeaderboardScene::create()) scene->addChild(layer);
    return scene;
}

LeaderboardScene* LeaderboardScene::create() {
    auto* layer = new LeaderboardScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LeaderboardScene::init() {
    if (!initBase()) return false;
    listStatusLabel = nullptr;
    submitStatusLabel = nullptr;
    loginLabel = nullptr;
    bSilent = false;
    if (UIType == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", gameData::getData()->credits);
        getBackGroundLayer(true, text);
    }
    return true;
}

namespace {
// The list pages waiting for their rows, of every leaderboard screen, in the order they asked: the
// answers carry no sign of the page that asked, so one request is out at a time, the first entry's.
// A screen that goes leaves its request out as nobody's, so its answer, when it comes, fills no other
// screen's page.
struct WaitingList {
    LeaderboardScene* screen;  // null once that screen is gone
    int tab;
};
std::vector<WaitingList> waitingLists;
}  // namespace

// Walks backwards so that erasing an entry does not shift those still to be visited. Entry 0 has
// its request out, so it stays as a nameless placeholder for the answer to use up; later entries
// were not sent and can go. With A's tabs 1 and 2 and B's tab 3 waiting, the end of A leaves
// {null, 1} and {B, 3}; the next list answer is then dropped and B's request sent.
LeaderboardScene::~LeaderboardScene() {
    for (size_t i = waitingLists.size(); i-- > 0;) {
        if (waitingLists[i].screen != this) continue;
        if (i == 0)
            waitingLists[0].screen = nullptr;
        else
            waitingLists.erase(waitingLists.begin() + static_cast<std::ptrdiff_t>(i));
    }
    engine::NotificationCenter::getInstance().removeAllObservers(this);
    if (submitStatusLabel) submitStatusLabel->release();
    for (ListPage& page : lists)
        for (score* row : page.rows) row->release();
}

// The table callbacks are told only which table asks, so the page is found by pointer. A null
// table is turned away first, since it would match a page that has no table.
LeaderboardScene::ListPage* LeaderboardScene::listOf(engine::TableView* table) {
    for (ListPage& page : lists)
        if (table && page.table == table) return &page;
    return nullptr;
}

// Removing first keeps a single registration however often this is called, so one answer is not
// handled twice by the same screen.
void LeaderboardScene::listen() {
    auto& centre = engine::NotificationCenter::getInstance();
    centre.removeObserver(this, GameEvents::httpResponse);
    centre.addObserver(this, PK_NOTIFICATION_HANDLER(LeaderboardScene::requestResponse),
                       GameEvents::httpResponse);
}

void LeaderboardScene::stopListening() {
    auto& centre = engine::NotificationCenter::getInstance();
    centre.removeObserver(this, GameEvents::httpResponse);
    centre.removeObserver(this, GameEvents::enableDisableLead);
}

// A null label is accepted, because a status label is missing until its page is built and on an
// instance that builds none.
void LeaderboardScene::setMessage(engine::Label* label, const Color3B& colour, const std::string& text) {
    if (!label) return;
    label->setColor(colour);
    label->setString(text);
}

// ---- building ----

engine::Node* LeaderboardScene::addScaleGraphics(float x, float y, float w, float h, const std::string& name,
                                                 Node* parent) {
    auto* sprite = engine::Scale9Sprite::create(picture(name));
    if (!sprite) return nullptr;
    sprite->setPreferredSize(engine::Size(w, h));
    sprite->setPosition(placeTopLeft(x, y, w, h));
    addBuilt(sprite, parent);
    return sprite;
}

namespace {
// The submit page's boxes stop short of the "Sync Profile" button beside the name box: narrower than
// the page's 570 and moved a little left, still clear of the "Country:" label.
constexpr float kBoxWidth = 500;
constexpr int kBoxShift = 20;
// A caption keeps clear of its 195-pixel button's rounded edges: a long one wraps onto two lines.
constexpr int kCaptionWidth = 171;
}  // namespace

// Makes the button and its caption as two separate nodes. Only the caption is put into list here;
// a page that hides its buttons must also add the button's parent itself, as addButtonNode does.
// The tabs pass a null list because they stay visible on all pages.
engine::MenuItemImage* LeaderboardScene::addCaptionedButton(float x, float y, const char* normal,
                                                            const char* selected, const char* disabled,
                                                            const engine::MenuCallback& callback,
                                                            const std::string& caption,
                                                            std::vector<Node*>* list, engine::Label** label) {
    auto* button = addButton(x, y, picture(normal), picture(selected), picture(disabled), callback);
    engine::Label* made = ttf(caption, textUnit() * 0.5f, kCaptionWidth, 104, engine::TextHAlignment::CENTER,
                              engine::TextVAlignment::CENTER, kBlack);
    if (made) {
        // Half of the button's 195 pixels and of the caption's height of 104: the caption's centre
        // lies 97 right of and 52 below the button's corner.
        made->setPosition(placeCentre(x + 97, y + 52));
        addChild(made, nextZ++);
        if (list) list->push_back(made);
    }
    // Written even when no label was made, so lastButtonLabel cannot still point at the previous
    // button's caption.
    if (label) *label = made;
    return button;
}

// The tabs' buttons.
engine::MenuItemImage* LeaderboardScene::addLabelButton1(float x, float y, float, float,
                                                         const engine::MenuCallback& callback,
                                                         const std::string& caption, int,
                                                         std::vector<Node*>* list) {
    return addCaptionedButton(x, y, "button3.png", "button1.png", "button1.png", callback, caption, list,
                              nullptr);
}

// The pages' buttons; the caption is lastButtonLabel.
engine::MenuItemImage* LeaderboardScene::addLabelButton(float x, float y,
                                                        const engine::MenuCallback& callback,
                                                        const std::string& caption, int,
                                                        std::vector<Node*>* list) {
    return addCaptionedButton(x, y, "button1.png", "buttonfocus1.png", "buttondisabled1.png", callback,
                              caption, list, &lastButtonLabel);
}

// x and y are engine coordinates, with y counted up from the bottom, unlike the top-left positions
// the buttons take. The result is null when the engine makes no box, so callers check it.
engine::EditBox* LeaderboardScene::addEditControl(float x, float y, const std::string& placeholder,
                                                  float fontSize, int maxLength) {
    auto* box = engine::EditBox::create(engine::Size(kBoxWidth, 103),
                                        engine::Scale9Sprite::create(picture("editbox1.png")));
    if (!box) return nullptr;
    box->setPosition(Vec2(x, y));
    box->setFont(fontName, static_cast<float>(static_cast<int>(fontSize)));
    box->setFontColor(kBlack);
    box->setPlaceholderFontColor(kWhite);
    box->setPlaceHolder(placeholder);
    box->setMaxLength(maxLength);
    box->setReturnType(engine::EditBox::KeyboardReturnType::DONE);
    box->setInputFlag(engine::EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    box->setDelegate(this);
    addChild(box, static_cast<int>(getChildrenCount()) + 1);
    return box;
}

// Lays the frame that all pages share, then opens the submit page. text is the score: it is shown
// on that page and is what Post Score sends. The order matters at the end: showScreen() reads
// curTab and selectedTab, and the submit page may send a request at once, so the observers are in
// place first.
void LeaderboardScene::getBackGroundLayer(bool, const std::string& text) {
    scoreText = text;
    pages.clear();
    const float w = static_cast<float>(screenW), h = static_cast<float>(screenH);
    addScaleGraphics(0, 0, w, h, "bg.png");
    addScaleGraphics(0, 0, w, 123, "header.png");
    // Five tabs 207 apart take 1035; with screenW 1280 they start at 122, 329, 536, 743 and 950.
    const int x0 = (screenW - 1035) / 2;
    const char* captions[5] = {"Submit", "Today", "Week", "Ahead Players", "All Time"};
    const engine::MenuCallback callbacks[5] = {
        [this](engine::Ref* s) { submitScoreCallback(s); }, [this](engine::Ref* s) { todayCallback(s); },
        [this](engine::Ref* s) { weekCallback(s); }, [this](engine::Ref* s) { aheadPlayersCallback(s); },
        [this](engine::Ref* s) { allCallback(s); }};
    for (int i = 0; i < 5; ++i)
        tabButtons[i] =
            addLabelButton1(static_cast<float>(x0 + 207 * i), 7, 0, 0, callbacks[i], captions[i], 0, nullptr);
    curTab = -1;
    selectedTab = tabButtons[0];
    bSilent = false;
    auto& centre = engine::NotificationCenter::getInstance();
    listen();
    centre.removeObserver(this, GameEvents::userLoggedIn);
    centre.addObserver(this, PK_NOTIFICATION_HANDLER(LeaderboardScene::userloggedin),
                       GameEvents::userLoggedIn);
    centre.removeObserver(this, GameEvents::enableDisableLead);
    centre.addObserver(this, PK_NOTIFICATION_HANDLER(LeaderboardScene::enabledisbalelead),
                       GameEvents::enableDisableLead);
    showScreen(0);
}

// Hides the open page, then shows the wanted one, building it only on its first visit; the pages
// map holds the nodes of those already built, under the tab number as text. Tapping the open tab
// runs the same path, which is how a failed list can be asked for again without leaving it.
void LeaderboardScene::showScreen(int i) {
    if (curTab != -1) {
        for (Node* node : pages[std::to_string(curTab)]) node->setVisible(false);
    }
    curTab = i;
    const std::string key = std::to_string(i);
    auto it = pages.find(key);
    if (it != pages.end()) {
        for (Node* node : it->second) node->setVisible(true);
        if (i >= 1 && i <= 4) {
            ListPage& page = lists[i];
            // listTable, rankLabel and listStatusLabel follow the visible page; answers go through
            // lists[] instead, because the player may have changed tabs meanwhile.
            listTable = page.table;
            rankLabel = page.rankLabel;
            listStatusLabel = page.statusLabel;
            // A page whose answer failed asks again each time it is shown.
            if (page.failed) {
                page.failed = false;
                setMessage(page.statusLabel, kBlack, "Loading info...");
                askForList(i);
            }
        }
    } else if (i == 0) {
        pages[key] = getSubmitLayer();
    } else if (i >= 1 && i <= 4) {
        pages[key] = getListLayer(i);
    }
    // The tab left behind gets its resting pictures before selectedTab moves on; the new one then
    // gets the same pair swapped. On the first call both are tab 0, which ends up with the swapped
    // pair.
    if (selectedTab) {
        selectedTab->setNormalImageName(picture("button3.png"));
        selectedTab->setSelectedImageName(picture("button1.png"));
    }
    if (i >= 0 && i < 5 && tabButtons[i]) selectedTab = tabButtons[i];
    if (selectedTab) {
        selectedTab->setNormalImageName(picture("button1.png"));
        selectedTab->setSelectedImageName(picture("button3.png"));
    }
}

// While the account dialog is open the tabs take no touch: a page shown then would lie over it.
void LeaderboardScene::submitScoreCallback(engine::Ref*) {
    if (!bDialogOpen) showScreen(0);
}
void LeaderboardScene::todayCallback(engine::Ref*) {
    if (!bDialogOpen) showScreen(1);
}
void LeaderboardScene::weekCallback(engine::Ref*) {
    if (!bDialogOpen) showScreen(2);
}
void LeaderboardScene::aheadPlayersCallback(engine::Ref*) {
    if (!bDialogOpen) showScreen(3);
}
void LeaderboardScene::allCallback(engine::Ref*) {
    if (!bDialogOpen) showScreen(4);
}

// Returns the nodes that belong to the page. Whatever is missing from the list stays on the screen
// when another tab opens or the login dialog hides the page, so a new control has to be added here
// too.
std::vector<Node*> LeaderboardScene::getSubmitLayer() {
    std::vector<Node*> list;
    gameData* data = gameData::getData();
    const int cx = screenW / 2;
    const float h = static_cast<float>(screenH);
    auto add = [&list](Node* node) {
        if (node) list.push_back(node);
    };
    // A button is shown, hidden and ordered through its parent node, so that is what the list
    // holds.
    auto addButtonNode = [&list](engine::MenuItemImage* button) {
        if (button && button->getParent()) list.push_back(button->getParent());
    };
    add(addScaleGraphics(static_cast<float>(cx - 450), 123, 900, h - 125, "board.png"));
    if (auto* hint = ttf("Enter leaderboard display info or get it from your profile", textUnit() * 0.5f, 600,
                         150, engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER, kRed)) {
        hint->setPosition(placeCentre(static_cast<float>(cx - 100), 180));
        addChild(hint, nextZ++);
        add(hint);
    }
    loginButton = addLabelButton(
        static_cast<float>(cx + 240), 140, [this](engine::Ref* s) { loginCallback(s); },
        data->pid.empty() ? "Login" : "Logout", 0, &list);
    loginLabel = lastButtonLabel;
    addButtonNode(loginButton);
    engine::MenuItemImage* syncButton = addLabelButton(
        static_cast<float>(cx + 240), 250, [this](engine::Ref* s) { syncCallback(s); }, "Sync Profile", 0,
        &list);
    engine::Label* syncLabel = lastButtonLabel;
    addButtonNode(syncButton);
    const int small = static_cast<int>(textUnit() * 0.4f);
    auto black = [](engine::Label* label) {
        if (label) label->setColor(kBlack);
        return label;
    };
    // Above the name box, clear of it.
    add(black(addLabel(static_cast<float>(cx), 232, "My Score:     " + scoreText, fontName, small)));
    add(black(addLabel(static_cast<float>(cx - 350), 320, "Name:", fontName, small)));
    // The caption is placed 320 from the top and the box h - 320 from the bottom, which is the
    // same height; the other two boxes follow suit.
    nameBox =
        addEditControl(static_cast<float>(cx - kBoxShift), h - 320, "Enter name", textUnit() * 0.4f, 20);
    add(nameBox);
    if (nameBox) nameBox->setText(data->name);
    add(black(addLabel(static_cast<float>(cx - 350), 427, "City:", fontName, small)));
    cityBox =
        addEditControl(static_cast<float>(cx - kBoxShift), h - 427, "Enter City", textUnit() * 0.4f, 16);
    add(cityBox);
    if (cityBox) cityBox->setText(data->city);
    add(black(addLabel(static_cast<float>(cx - 350), 534, "Country:", fontName, small)));
    countryBox =
        addEditControl(static_cast<float>(cx - kBoxShift), h - 534, "Enter Country", textUnit() * 0.4f, 16);
    add(countryBox);
    // The name box reaches under the sync button: the button stays on top, whole and tappable.
    if (syncButton && syncButton->getParent() && nameBox) {
        syncButton->getParent()->setLocalZOrder(nameBox->getLocalZOrder() + 1);
        if (syncLabel) syncLabel->setLocalZOrder(nameBox->getLocalZOrder() + 2);
    }
    if (countryBox) countryBox->setText(data->country);
    postButton = addLabelButton(
        static_cast<float>(cx - 420), h - 120, [this](engine::Ref* s) { submitCallback(s); }, "Post Score", 0,
        &list);
    addButtonNode(postButton);
    backupButton = addLabelButton(
        static_cast<float>(cx - 210), h - 120, [this](engine::Ref* s) { backupCallback(s); }, "Backup Score",
        0, &list);
    addButtonNode(backupButton);
    addButtonNode(addLabelButton(
        static_cast<float>(cx), h - 120, [this](engine::Ref* s) { restoreCallback(s); }, "Restore Score", 0,
        &list));
    addButtonNode(addLabelButton(
        static_cast<float>(cx + 210), h - 120, [this](engine::Ref* s) { closeCallback(s); }, "Close", 0,
        &list));
    // The page keeps its own hold on this label because answers write to it through the pointer;
    // the old label's hold is given up before the pointer is replaced.
    if (submitStatusLabel) submitStatusLabel->release();
    submitStatusLabel =
        addLabel(static_cast<float>(cx), h - 170, "", fontName, static_cast<int>(textUnit() * 0.5f));
    if (submitStatusLabel) {
        submitStatusLabel->retain();
        submitStatusLabel->setColor(kGreen);
        list.push_back(submitStatusLabel);
    }
    // Posts are sent with the device id, so without one both buttons stay disabled until
    // onDevKey() has stored it.
    if (data->devid.empty()) {
        if (postButton) postButton->setEnabled(false);
        if (backupButton) backupButton->setEnabled(false);
        getDevKey(gameData::gameName);
    }
    if (nameBox) nameBox->setText(data->name);
    if (cityBox) cityBox->setText(data->city);
    if (countryBox) countryBox->setText(data->country);
    return list;
}

// Builds one list page and asks for its rows. The page's table and labels are stored in lists[tab]
// before askForList() runs, as takeList() fills them from there.
std::vector<Node*> LeaderboardScene::getListLayer(int tab) {
    std::vector<Node*> list;
    const int cx = screenW / 2;
    const int x0 = cx - 365;
    const float h = static_cast<float>(screenH);
    auto add = [&list](Node* node) {
        if (node) list.push_back(node);
    };
    add(addScaleGraphics(static_cast<float>(cx - 450), 123, 900, h - 125, "board.png"));
    add(addGraphics(static_cast<float>(x0), 135, picture("popupheader.png")));
    const struct {
        const char* text;
        float x, w;
    } heads[3] = {{"Score", 200, 300}, {"Player", 300, 200}, {"City / Country", 600, 300}};
    for (const auto& head : heads) {
        if (auto* label = ttf(head.text, textUnit() * 0.5f, head.w, 65, engine::TextHAlignment::LEFT,
                              engine::TextVAlignment::CENTER, kWhite)) {
            label->setPosition(placeCentre(static_cast<float>(x0) + head.x, 170));
            addChild(label, nextZ++);
            add(label);
        }
    }
    ListPage& page = lists[tab];
    listStatusLabel = addLabel(static_cast<float>(cx), static_cast<float>(screenH / 2), "Loading info...",
                               fontName, static_cast<int>(textUnit() * 0.5f));
    if (listStatusLabel) listStatusLabel->setColor(kBlack);
    add(listStatusLabel);
    page.statusLabel = listStatusLabel;
    // With screenH 800 the view is 473 high and reaches from 130 to 603. About seven rows of 65
    // fit, so a list of ten scrolls.
    listTable = engine::TableView::create(this, engine::Size(730, h - 327));
    // Set before reloadData(): the table's questions about its rows are answered through listOf(),
    // which knows the page only by this pointer.
    page.table = listTable;
    if (listTable) {
        listTable->setDirection(engine::TableView::Direction::VERTICAL);
        listTable->setVerticalFillOrder(engine::TableView::VerticalFillOrder::TOP_DOWN);
        listTable->setDelegate(this);
        listTable->setPosition(Vec2(static_cast<float>(x0), 130));
        addChild(listTable, static_cast<int>(getChildrenCount()) + 1);
        listTable->reloadData();
        add(listTable);
    }
    rankLabel =
        addLabel(static_cast<float>(screenW / 3), h - 65, "MY RANK: ", static_cast<int>(textUnit() * 0.6f));
    if (rankLabel) rankLabel->setColor(kBlack);
    add(rankLabel);
    page.rankLabel = rankLabel;
    auto* close = addLabelButton(
        static_cast<float>(cx + 235), h - 120, [this](engine::Ref* s) { closeCallback(s); }, "Close", 0,
        &list);
    if (close && close->getParent()) list.push_back(close->getParent());
    askForList(tab);
    return list;
}

// Queues the tab and sends at once only if nothing else is out. If Today and Week are opened
// quickly, tab 1 is sent and tab 2 waits until takeList() has the first answer. A tab that is
// already waiting is not queued again, so reopening it does not double the request.
void LeaderboardScene::askForList(int tab) {
    for (const WaitingList& waiting : waitingLists)
        if (waiting.screen == this && waiting.tab == tab) return;
    waitingLists.push_back({this, tab});
    if (waitingLists.size() == 1) sendListRequest(tab);
}

void LeaderboardScene::sendListRequest(int tab) {
    // Indexed by tab; entry 0 stands for the submit page, which asks for no list. Tabs 3 and 4 ask
    // for the same report and differ only in the category.
    static const char* const reports[5] = {"", "daily", "weekly", "all", "all"};
    static const int categories[5] = {0, 1, 1, 2, 1};
    // Nothing here depends on the instance, so one screen may send the request another is waiting
    // for.
    getTopScorer(gameData::gameName, 10, 0, reports[tab], gameData::getData()->devid, categories[tab]);
}

// Matches the answer to the queue's first entry, whose request is the one that is out. The entry
// is removed and the next request sent before the answer is looked at, so a failed answer does not
// hold the queue up.
void LeaderboardScene::takeList(const ServiceResponse& response) {
    if (waitingLists.empty()) return;
    // A copy, because the entry is erased before its fields are used for the last time.
    const WaitingList asked = waitingLists.front();
    if (asked.screen && asked.screen != this) return;  // another screen's
    waitingLists.erase(waitingLists.begin());
    if (!waitingLists.empty()) sendListRequest(waitingLists.front().tab);
    if (!asked.screen) return;  // the screen that asked is gone
    ListPage& page = lists[asked.tab];
    // Both failures keep the rows the page already has and set failed, which makes showScreen()
    // ask again on the next visit.
    if (response.data.empty()) {
        page.failed = true;
        setMessage(page.statusLabel, kRed, "Error! unable to connect");
    } else if (!response.success()) {
        page.failed = true;
        setMessage(page.statusLabel, kRed, "Error! while retrieving list");
    } else {
        // The old rows are released here, after the answer has reported success. A missing list
        // member, or one that is no array, then leaves the page empty.
        for (score* row : page.rows) row->release();
        page.rows.clear();
        if (const rapidjson::Value* list = response.member("list"); list && list->IsArray()) {
            for (const auto& item : list->GetArray()) {
                // Caps what is kept whatever the service sends; entries that are not objects are
                // skipped and do not count.
                if (page.rows.size() == ServiceResponse::kListRows) break;
                if (!item.IsObject()) continue;
                // A missing or non-text member becomes an empty string instead of dropping the
                // row, and long text is cut to the name limit.
                auto member = [&item](const char* name) {
                    auto it = item.FindMember(name);
                    if (it == item.MemberEnd() || !it->value.IsString()) return std::string();
                    return ServiceResponse::cut(
                        std::string_view(it->value.GetString(), it->value.GetStringLength()),
                        ServiceResponse::kNameBytes);
                };
                score* row = score::create();
                row->name = member("name");
                row->pid = member("pid");
                row->city = member("city");
                row->cont = member("cont");
                // The score arrives as text; an empty or unreadable one gives 0.
                row->scr = static_cast<float>(std::strtod(member("scr").c_str(), nullptr));
                row->retain();
                page.rows.push_back(row);
            }
        }
        // Reloaded after the rows have changed, since tableCellAtIndex() reads them directly.
        if (page.table) page.table->reloadData();
        const std::string rank = response.text("rank");
        if (!rank.empty() && page.rankLabel) page.rankLabel->setString("MY RANK: " + rank);
        if (page.statusLabel) page.statusLabel->setString("");
    }
}

// ---- the table ----

engine::Size LeaderboardScene::cellSizeForTable(engine::TableView*) {
    return engine::Size(730, 65);
}

ssize_t LeaderboardScene::numberOfCellsInTableView(engine::TableView* table) {
    const ListPage* page = listOf(table);
    return page ? static_cast<ssize_t>(page->rows.size()) : 0;
}

// A fresh cell is built for each call; none is reused. An unknown table or an index outside the
// rows gets the bare cell.
engine::TableViewCell* LeaderboardScene::tableCellAtIndex(engine::TableView* table, ssize_t idx) {
    auto* cell = engine::TableViewCell::create();
    const ListPage* page = listOf(table);
    if (!page || idx < 0 || static_cast<size_t>(idx) >= page->rows.size()) return cell;
    const score* row = page->rows[static_cast<size_t>(idx)];
    if (auto* stripe = engine::Sprite::create(picture(idx % 2 ? "liststripe1.png" : "liststripe2.png"))) {
        stripe->setAnchorPoint(Vec2(0, 0));
        stripe->setPosition(Vec2(0, 0));
        cell->addChild(stripe, 1);
    }
    // Used twice: for the place, counted from 1, and then for the score. A finite float printed
    // with %.0f has at most 39 digits and a sign, which fits.
    char text[64];
    std::snprintf(text, sizeof text, "%d.", static_cast<int>(idx) + 1);
    if (auto* rank = ttf(text, textUnit() * 0.4f, 0, 0, engine::TextHAlignment::CENTER,
                         engine::TextVAlignment::TOP, kBlack)) {
        rank->setPosition(Vec2(20, 32));
        cell->addChild(rank, 2);
    }
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(row->scr));
    const struct {
        std::string text;
        float x, w;
    } columns[3] = {{text, 200, 300}, {row->name, 300, 200}, {row->city + " / " + row->cont, 550, 300}};
    int z = 3;
    for (const auto& column : columns) {
        if (auto* label = ttf(column.text, textUnit() * 0.4f, column.w, 65, engine::TextHAlignment::LEFT,
                              engine::TextVAlignment::CENTER, kBlack)) {
            label->setPosition(Vec2(column.x, 32));
            cell->addChild(label, z);
        }
        ++z;
    }
    return cell;
}

void LeaderboardScene::editBoxTextChanged(engine::EditBox* box, const std::string& text) {
    // The text is written back only to one of the submit page's three boxes.
    if (box && (box == nameBox || box == cityBox || box == countryBox)) box->setText(text);
}

// ---- requests ----

void LeaderboardScene::getTopScorer(const std::string& game, int count, int asc, const std::string& report,
                                    const std::string& deviceId, int category) {
    JSONX body;
    body.add("game", game);
    body.add("report", report);
    body.add("did", deviceId);
    body.addInt("count", count);
    body.addInt("asc", asc);
    body.addInt("cat", category);
    // The first argument is the command that comes back with the answer, and requestResponse()
    // chooses the handler by it, so it has to match a name tested there.
    javaInvoke::executeHTTPRequest("topscores", "/Score.svc/Rest/topscores", body.getJSON().c_str());
}

void LeaderboardScene::getDevKey(const std::string& game) {
    JSONX body;
    body.add("game", game);
    javaInvoke::executeHTTPRequest("devkey", "/Score.svc/Rest/devid", body.getJSON().c_str());
}

void LeaderboardScene::getMyRank(const std::string& game, const std::string& deviceId,
                                 const std::string& report, int asc) {
    JSONX body;
    body.add("game", game);
    // This request names the device id "devID", where the others here that carry one use "did".
    body.add("devID", deviceId);
    body.addInt("asc", asc);
    body.addInt("ahead", 2);
    body.add("report", report);
    javaInvoke::executeHTTPRequest("myrank", "/Score.svc/Rest/myrank", body.getJSON().c_str());
}

// Does nothing once an id is stored. Otherwise it listens before it asks, and on success
// onDevKey() saves the id, stops listening and posts the current credits.
void LeaderboardScene::getUniqueKey() {
    if (!gameData::getData()->devid.empty()) return;
    bSilent = true;
    listen();
    getDevKey(gameData::gameName);
}

// Asks for the rank of the stored device id without showing anything; onMyRank() passes it on as a
// rankUpdate notification, which is how another screen gets to show it.
void LeaderboardScene::getMyLeaderboardRank() {
    bSilent = true;
    listen();
    getMyRank(gameData::gameName, gameData::getData()->devid, "all", 0);
}

// Posts the score and a backup document in one request. The document is base64 text inside the
// JSON body, so its own quotes need no escaping. The command does not change what is sent, only
// which handler takes the answer: onBackup() or, after a restore, onRestoredScore().
void LeaderboardScene::backupdata(const std::string& game, const std::string& deviceId,
                                  const std::string& name, const std::string& city,
                                  const std::string& country, float scoreValue, const std::string& document,
                                  const char* command) {
    const std::string encoded = base64::base64_encode(reinterpret_cast<const unsigned char*>(document.data()),
                                                      static_cast<unsigned int>(document.size()));
    JSONX body;
    body.add("game", game);
    body.add("did", deviceId);
    body.add("name", name);
    body.add("city", city);
    body.add("cont", country);
    body.add("data", encoded);
    body.addfloat("scr", scoreValue);
    javaInvoke::executeHTTPRequest(command, "/Score.svc/Rest/backup", body.getJSON().c_str());
}

// Second step of a backup: ties the score posted for this device to the player's account.
void LeaderboardScene::activateBackup(const std::string& game, const std::string& deviceId,
                                      const std::string& pid) {
    JSONX body;
    body.add("game", game);
    body.add("did", deviceId);
    body.add("pid", pid);
    javaInvoke::executeHTTPRequest("activate", "/Score.svc/Rest/activate", body.getJSON().c_str());
}

void LeaderboardScene::restoreScore(const std::string& game, const std::string& pid) {
    JSONX body;
    body.add("game", game);
    body.add("pid", pid);
    javaInvoke::executeHTTPRequest("restore", "/Score.svc/Rest/restore", body.getJSON().c_str());
}

// Name, city and country come from gameData, not from the edit boxes, so a caller that wants what
// was just typed must save it first, as submitCallback() does.
void LeaderboardScene::standardBackup(float scoreValue, const std::string& document) {
    gameData* data = gameData::getData();
    backupdata(gameData::gameName, data->devid, data->name, data->city, data->country, scoreValue, document);
}

// ---- backup documents ----

std::string LeaderboardScene::getBackupData() {
    // restoreData() reads these members back: score has to stay a number and sound a text, or a
    // restore would refuse the one and ignore the other.
    JSONX document;
    document.addfloat("score", static_cast<float>(gameData::getData()->credits));
    document.add("sound", "1");
    return document.getJSON();
}

// Checks the score before touching gameData, so false means that nothing was changed. On success
// the balance is saved and announced through updateInventory.
bool LeaderboardScene::restoreData(const std::string& text) {
    rapidjson::Document document;
    // A document that does not parse or has no numeric score would wipe the balance: nothing changes.
    if (!engine::readJson(document, text.c_str(), text.size()) || !document.IsObject()) return false;
    auto scoreIt = document.FindMember("score");
    if (scoreIt == document.MemberEnd() || !scoreIt->value.IsNumber()) return false;
    // The range test below comes before the cast because converting a double outside int's range
    // is undefined. 2147483647 still passes, 2147483648 does not, and the negated form also turns
    // away a NaN.
    const double value = scoreIt->value.GetDouble();
    // A balance is never below nothing: a negative score is no backup of this game's.
    if (!(value >= 0.0 && value < 2147483648.0)) return false;
    gameData* data = gameData::getData();
    data->credits = static_cast<int>(value);
    auto soundIt = document.FindMember("sound");
    // Only the text "0" turns the sound off; a missing member or one of another type counts as
    // "1".
    const std::string sound =
        soundIt != document.MemberEnd() && soundIt->value.IsString() ? soundIt->value.GetString() : "1";
    data->sound = sound != "0";
    data->save();
    gameSound::play(SoundEvent::CoinsCredited);
    post(GameEvents::updateInventory, std::to_string(data->credits));
    return true;
}

// ---- answers ----

void LeaderboardScene::requestResponse(engine::Ref* payload) {
    ServiceResponse response(payload);
    const std::string& command = response.command;
    PK_LOGD(kTag, "response: %s", command.c_str());
    // Handled ahead of the test for empty data, because even a failed list answer has to move the
    // queue on.
    if (command == "topscores") {
        if (!bSilent) takeList(response);
        return;
    }
    // A message that belongs to no list goes on the status line of the page shown.
    engine::Label* shownStatus = curTab >= 1 && curTab <= 4 ? lists[curTab].statusLabel : submitStatusLabel;
    if (response.data.empty()) {
        if (!bSilent && command != kRestoredScore) setMessage(shownStatus, kRed, "Error! unable to connect");
        return;
    }
    using Handler = void (LeaderboardScene::*)(const ServiceResponse&, engine::Label*);
    struct Route {
        const char* command;
        Handler handler;
        bool silentToo;  // the background instance sends no follow-ups and shows nothing but these
    };
    // A new command needs an entry here unless it is handled above; one without an entry is
    // ignored.
    static const Route kRoutes[] = {
        {"devkey", &LeaderboardScene::onDevKey, true},
        {"myrank", &LeaderboardScene::onMyRank, true},
        {"backup", &LeaderboardScene::onBackup, false},
        {"activate", &LeaderboardScene::onActivate, false},
        {"restore", &LeaderboardScene::onRestore, false},
        {"profile", &LeaderboardScene::onProfile, false},
        {kRestoredScore, &LeaderboardScene::onRestoredScore, false},
    };
    for (const Route& route : kRoutes) {
        if (command != route.command) continue;
        // A silent instance hears the same notifications as a visible one, so it must pass over
        // answers to requests it did not make.
        if (bSilent && !route.silentToo) return;
        (this->*route.handler)(response, shownStatus);
        return;
    }
}

void LeaderboardScene::onDevKey(const ServiceResponse& response, engine::Label* shownStatus) {
    gameData* data = gameData::getData();
    if (response.success()) {
        data->devid = response.text("devid", ServiceResponse::kNameBytes);
        PK_LOGD(kTag, "devkey: %s", data->devid.c_str());
        data->save();
        if (bSilent) {
            // Stops before posting, so the answer to its own post is not heard. The post carries
            // the credits and an empty document.
            stopListening();
            standardBackup(static_cast<float>(data->credits), "");
        } else {
            if (postButton) postButton->setEnabled(true);
            if (backupButton) backupButton->setEnabled(true);
        }
    } else if (bSilent) {
        // devid is left as it was, so a later getUniqueKey() asks again if it is still empty.
        stopListening();
    } else {
        setMessage(shownStatus, kRed, "Error in registering app");
    }
}

void LeaderboardScene::onMyRank(const ServiceResponse& response, engine::Label*) {
    if (!response.success()) return;
    const std::string rank = response.text("rank");
    // An answer without a rank is neither announced nor followed by a backup.
    if (!rank.empty()) {
        post(GameEvents::rankUpdate, rank);
        standardBackup(static_cast<float>(gameData::getData()->credits), getBackupData());
    }
    if (bSilent) stopListening();
}

// Handles the post made by Post Score, Backup Score or a login that was opened for a backup. With
// an account the second request follows, and onActivate() then replaces the message shown here.
// Messages go to the submit page's label, as that is where these buttons are.
void LeaderboardScene::onBackup(const ServiceResponse& response, engine::Label*) {
    gameData* data = gameData::getData();
    if (response.success()) {
        setMessage(submitStatusLabel, kGreen, "Score updated Successfully!");
        // Without an account the score is posted and that is all: there is nobody to tie it to.
        if (!data->pid.empty()) activateBackup(gameData::gameName, data->devid, data->pid);
    } else {
        setMessage(submitStatusLabel, kRed, "Error!");
    }
}

void LeaderboardScene::onActivate(const ServiceResponse& response, engine::Label*) {
    const bool success = response.success();
    setMessage(submitStatusLabel, success ? kGreen : kRed,
               success ? "Score backedup Successfully!" : "Error!");
}

void LeaderboardScene::onRestore(const ServiceResponse& response, engine::Label*) {
    const std::string document =
        base64::base64_decode(response.text("backup", ServiceResponse::kBackupBytes));
    // A failed answer short-circuits, so restoreData() sees only documents from a successful one;
    // it may still refuse the document, and then the balance is unchanged.
    if (!response.success() || !restoreData(document)) {
        setMessage(submitStatusLabel, kRed, "Error!");
        return;
    }
    setMessage(submitStatusLabel, kGreen, "Score restored Successfully!");
    // The restored balance goes on the board at once, with the very document it came from: the
    // service lets a score rise to a restored backup's balance only in a post that carries that
    // backup, and any later post (after a level's fee, a bonus) carries another one and would be
    // refused as rising too fast.
    gameData* data = gameData::getData();
    // credits already holds the restored balance, as restoreData() has just written it.
    backupdata(gameData::gameName, data->devid, data->name, data->city, data->country,
               static_cast<float>(data->credits), document, kRestoredScore);
}

// The post that follows a restore: its outcome is not the player's concern (the restore was
// reported), and a post that failed is made again with the next one.
void LeaderboardScene::onRestoredScore(const ServiceResponse& response, engine::Label*) {
    if (!response.success()) PK_LOGD(kTag, "the restored score was not posted");
}

void LeaderboardScene::onProfile(const ServiceResponse& response, engine::Label*) {
    if (bProfileEdit) return;  // the account dialog's profile panel takes it
    if (!response.success()) {
        setMessage(submitStatusLabel, kRed, "Error! while retrieving profile");
        return;
    }
    gameData* data = gameData::getData();
    data->city = response.text("city", ServiceResponse::kNameBytes);
    data->country = response.text("cont", ServiceResponse::kNameBytes);
    // The name alone is decrypted. It is cut after decryption, so the limit applies to the
    // readable text.
    data->name = ServiceResponse::cut(
        javaInvoke::Decrypt(response.text("name").c_str(), modulus.c_str(), delement.c_str()),
        ServiceResponse::kNameBytes);
    data->save();
    // The boxes are refreshed so that a later Post Score, which saves their text, does not bring
    // the old values back.
    if (nameBox) nameBox->setText(data->name);
    if (cityBox) cityBox->setText(data->city);
    if (countryBox) countryBox->setText(data->country);
    setMessage(submitStatusLabel, kGreen, "Successfully fetched profile data!");
}

void LeaderboardScene::userloggedin(engine::Ref* payload) {
    auto* text = dynamic_cast<engine::RefString*>(payload);
    const std::string p = text ? text->getString() : std::string();
    // The button names the action it would now take: "1" means an account is in use, so it offers
    // Logout.
    if (loginLabel) loginLabel->setString(p == "1" ? "Logout" : "Login");
    gameData* data = gameData::getData();
    // Resumes what the player wanted when openLogin() was called; afterLogin remembers it across
    // the dialog.
    switch (afterLogin) {
        case afterLoginSync:
            syncCallback(nullptr);
            break;
        case afterLoginRestore:
            restoreScore(gameData::gameName, data->pid);
            break;
        case afterLoginBackup:
            standardBackup(static_cast<float>(data->credits), getBackupData());
            break;
        default:
            break;
    }
}

void LeaderboardScene::enabledisbalelead(engine::Ref* payload) {
    auto* text = dynamic_cast<engine::RefString*>(payload);
    const bool show = text && text->getString() == "1";
    // find() and not pages["0"]: the index operator would create an empty entry, and showScreen()
    // would take the submit page as already built.
    auto it = pages.find("0");
    if (it == pages.end()) return;
    for (Node* node : it->second) node->setVisible(show);
}

// ---- buttons ----

void LeaderboardScene::openLogin(int action) {
    // The page is hidden through the notification that enabledisbalelead() observes, so its boxes
    // and buttons do not show around the dialog.
    post(GameEvents::enableDisableLead, "0");
    afterLogin = action;
    auto* dialog = LoginDialog::create();
    if (!dialog) return;
    dialog->getLoginLayer(true);
    loginDialog = dialog;
    // Centres the dialog by its lower left corner: on a screen 1280 wide, a dialog 800 wide goes
    // to x = 640 - 400 = 240.
    dialog->setPosition(Vec2(static_cast<float>(screenW / 2 - dialog->screenW / 2),
                             static_cast<float>(screenH / 2 - dialog->screenH / 2)));
    // While this is set the tabs ignore taps and the Back key is left to GraphicsBase.
    bDialogOpen = true;
    dialog->ownerLayer = this;
    addChild(dialog, static_cast<int>(getChildrenCount()) + 1);
    gameSound::play(SoundEvent::DialogOpens);
}

// Works as a switch. With an account it logs out on the spot, by clearing the stored pid and
// without asking the service; otherwise it opens the dialog with nothing to resume.
void LeaderboardScene::loginCallback(engine::Ref*) {
    gameData* data = gameData::getData();
    if (!data->pid.empty()) {
        data->pid.clear();
        data->save();
        if (loginLabel) loginLabel->setString("Login");
        return;
    }
    openLogin(afterLoginNothing);
    if (loginDialog) loginDialog->setPositionY(loginDialog->getPositionY() + 30);
}

// The boxes are saved before the post, which reads them from gameData. The score sent is the text
// the screen was opened with, while the backup document holds the current credits.
void LeaderboardScene::submitCallback(engine::Ref*) {
    if (submitStatusLabel) submitStatusLabel->setString("");
    gameData* data = gameData::getData();
    data->name = boxText(nameBox);
    data->city = boxText(cityBox);
    data->country = boxText(countryBox);
    data->save();
    standardBackup(static_cast<float>(std::strtod(scoreText.c_str(), nullptr)), getBackupData());
}

// A backup belongs to an account, so without one the login comes first and userloggedin() makes
// the post afterwards. Unlike submitCallback(), this leaves the edit boxes unread and sends the
// stored name, city and country.
void LeaderboardScene::backupCallback(engine::Ref*) {
    if (submitStatusLabel) submitStatusLabel->setString("");
    gameData* data = gameData::getData();
    if (!data->pid.empty())
        standardBackup(static_cast<float>(data->credits), getBackupData());
    else
        openLogin(afterLoginBackup);
}

void LeaderboardScene::restoreCallback(engine::Ref*) {
    if (submitStatusLabel) submitStatusLabel->setString("");
    gameData* data = gameData::getData();
    if (!data->pid.empty())
        restoreScore(gameData::gameName, data->pid);
    else
        openLogin(afterLoginRestore);
}

// Called by the button and again by userloggedin() after a login; the profile that comes back is
// handled by onProfile().
void LeaderboardScene::syncCallback(engine::Ref*) {
    gameData* data = gameData::getData();
    if (!data->pid.empty())
        LoginDialog::getProfile(data->pid);
    else
        openLogin(afterLoginSync);
}

// Back closes the screen only if it has pages and no dialog is open; in other cases the base class
// decides.
void LeaderboardScene::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    if (key != engine::KeyCode::KEY_BACK || bDialogOpen || pages.empty()) {
        GraphicsBase::onKeyReleased(key, event);
        return;
    }
    closeCallback(nullptr);
}

// Observers go first, so that no answer or login result reaches a screen that is being taken down.
// A list request still out is settled by the destructor, which leaves its queue entry for the
// answer to use up.
void LeaderboardScene::closeCallback(engine::Ref*) {
    auto& centre = engine::NotificationCenter::getInstance();
    centre.removeObserver(this, GameEvents::httpResponse);
    centre.removeObserver(this, GameEvents::userLoggedIn);
    centre.removeObserver(this, GameEvents::enableDisableLead);
    engine::Director::getInstance()->popScene();
    javaInvoke::showAds(1);
}
