// The account dialog and the leaderboard on the headless engine. Requests go to the recording test
// host (its Encrypt answers "E[text|modulus|delement]" and its Decrypt "D[...]"); answers are posted
// as the host callback posts them.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "engine/base/FileUtils.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "online/LeaderboardScene.h"
#include "online/LoginDialog.h"
#include "online/ServiceResponse.h"
#include "online/base64.h"
#include "tests/app/TestData.h"
#include "tests/jni/JniTestSupport.h"

namespace {

using engine::Director;
using engine::NotificationCenter;

// Drives the account dialog and the leaderboard without a network: a test calls a button's
// callback, reads the JSON request the host recorded, posts an answer by hand and checks labels,
// player data and settings. The player data, the keys and UIType are shared by the whole process,
// so the fixture sets them again before each test. Reading the host's calls also empties the
// record, so where a test reads them decides what its next check sees. A list request still
// waiting for its answer outlives the screen that sent it, which is why TearDown answers what is
// left.
const engine::Color3B kRed(255, 0, 0);
const engine::Color3B kGreen(0, 255, 0);

// What "httpresponse" carries for a response BODY to COMMAND.
std::string envelope(const std::string& command, const std::string& body) {
    // The body is itself JSON but travels as a string value, so the writer has to escape its
    // quotes; the screen parses twice, first this envelope and then the text under "data". An
    // empty body gives "data":"", which the tests use for a request that got no answer.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("data");
    writer.String(body.c_str());
    writer.Key("command");
    writer.String(command.c_str());
    writer.EndObject();
    return buffer.GetString();
}

void respond(const std::string& command, const std::string& body) {
    // The tests check labels and requests on the line after a respond(), so they rely on the
    // observers having run by the time the post returns.
    NotificationCenter::getInstance().postNotification(GameEvents::httpResponse,
                                                       engine::RefString::create(envelope(command, body)));
}

// The requests the host received since the last call: "PATH BODY COMMAND" each.
std::vector<std::string> requests() {
    std::vector<std::string> out;
    std::istringstream lines(jnitest::takeHostCalls());
    std::string line;
    const std::string prefix = "ExecuteRequest(\"";
    while (std::getline(lines, line)) {
        // The record also holds other host calls, such as Encrypt and showAds. They are dropped
        // here and are gone afterwards, so a test that wants them has to read takeHostCalls()
        // itself.
        if (line.rfind(prefix, 0) != 0) continue;
        // ExecuteRequest("PATH", "BODY", "COMMAND")
        const size_t pathEnd = line.find("\", \"", prefix.size());
        // Searching from the end finds the separator before the command even if the body should
        // contain the same four characters.
        const size_t commandStart = line.rfind("\", \"");
        // 4 is the length of the separator and 6 adds the closing quote and bracket. For
        // ExecuteRequest("/a", "{}", "x") the prefix is 16 long, pathEnd is 18 and commandStart
        // 24: the body has 24 - 18 - 4 = 2 characters and the command 31 - 24 - 6 = 1, which gives
        // "/a {} x".
        out.push_back(line.substr(prefix.size(), pathEnd - prefix.size()) + " " +
                      line.substr(pathEnd + 4, commandStart - pathEnd - 4) + " " +
                      line.substr(commandStart + 4, line.size() - commandStart - 6));
    }
    return out;
}

// A button press as the menu makes it: the callback gets the button, which carries its tag.
engine::MenuItem* button(int tag) {
    // The tag selects what loginCallback sends. The tests use 1 for the login, 2 for the password
    // recovery, 3 for a new account and 5 for the changed profile.
    auto* item = engine::MenuItem::create();
    item->setTag(tag);
    return item;
}

// A bare screen to hang a dialog on. It brings what the dialog needs of its owner, the bDialogOpen
// flag and a list of children, without the leaderboard's own requests and labels getting into the
// checks.
class Owner : public GraphicsBase {
public:
    static Owner* create() {
        auto* screen = new Owner();
        // initBase() runs before the object is handed out, and autorelease() leaves the scene's
        // reference as the one that keeps it: an Owner not added to a parent goes at the next
        // drain of the pool.
        screen->initBase();
        screen->autorelease();
        return screen;
    }
};

// Puts the process-wide state into one known form for each test: a logged-out player with 500
// coins on a device that is already registered. Tests that need another start change gameData
// before they open a screen, because the leaderboard looks at the device id as it is built.
class OnlineScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(jnitest::startVM(PEMKO_TEST_CLASSPATH, {}, {}, false).hasVM());
        Director::getInstance()->reset();
        engine::FileUtils::getInstance().setResourceRoot(PEMKO_RES_ROOT);
        engine::FileUtils::getInstance().setSearchPaths({"gfx", "fonts"});
        scene = engine::Scene::create();
        Director::getInstance()->runWithScene(scene);
        // The short keys show up in the recorded text, as in E[pw|M|D]. The dialog and the
        // leaderboard get different ones, so an expected string also tells whose keys were used.
        LoginDialog::modulus = "M";
        LoginDialog::delement = "D";
        LeaderboardScene::modulus = "LM";
        LeaderboardScene::delement = "LD";
        LeaderboardScene::UIType = 0;
        gameData* data = gameData::getData();
        data->credits = 500;
        data->sound = true;
        // An empty pid is what the screens take as logged out. The filled devid below keeps the
        // leaderboard from sending a registration request when it opens.
        data->pid.clear();
        data->uid.clear();
        data->devid = "DEV1";
        data->name = "Pem";
        data->city = "Oslo";
        data->country = "NO";
        // Throws away what the setup itself made the host record, so a test's first read holds
        // just its own calls.
        jnitest::takeHostCalls();
    }
    void TearDown() override {
        // Answers for the list pages still waiting, so no request is left out for the next test's
        // screen to wait behind.
        for (int i = 0; i < 4; ++i) respond("topscores", "{\"status\":\"failure\"}");
        // The answers have to come first, while the test's screen is still there to take them.
        // After the reset the drain frees the objects that lived on in the pool, so they do not go
        // on listening into the next test.
        Director::getInstance()->reset();
        engine::AutoreleasePool::current().drain();
    }

    // The login panel opened on a plain screen, as the opening screens do.
    LoginDialog* openLogin(Owner*& owner, bool observeOnSubmit = true) {
        owner = Owner::create();
        scene->addChild(owner);
        auto* dialog = LoginDialog::create();
        dialog->getLoginLayer(observeOnSubmit);
        // The flag and ownerLayer are set by hand because the caller, not the dialog, is
        // responsible for them. The dialog uses ownerLayer to clear the flag when it closes and to
        // add its further panels. The z order of child count + 1 puts it on top: 1 on an empty
        // owner.
        owner->bDialogOpen = true;
        dialog->ownerLayer = owner;
        owner->addChild(dialog, static_cast<int>(owner->getChildrenCount()) + 1);
        return dialog;
    }

    LeaderboardScene* openBoard() {
        auto* board = LeaderboardScene::create();
        scene->addChild(board);
        return board;
    }

    // gtest builds a new fixture for each test, so each gets its own settings. As a member it
    // exists before SetUp and is destroyed after TearDown, so it is still in place while the
    // screens are taken down.
    TempStore store;
    engine::Scene* scene = nullptr;
};

TEST_F(OnlineScreens, TheLoginPanelChecksItsBoxesAndSendsTheEncryptedNames) {
    Owner* owner = nullptr;
    LoginDialog* dialog = openLogin(owner);
    dialog->userBox->setText("pemko");
    // One filled box is not enough: the user name is there and the password is still empty.
    dialog->loginCallback(button(1));
    EXPECT_EQ(dialog->statusLabel->getString(), "Enter valid username and password");
    EXPECT_TRUE(requests().empty());

    dialog->passwordBox->setText("pw");
    dialog->loginCallback(button(1));
    // The raw calls are needed here, since requests() would drop the Encrypt lines. They show that
    // the user name is encrypted before the password. Reading them used up this press's request
    // too, so the button is pressed again for the check of the body.
    const std::string calls = jnitest::takeHostCalls();
    EXPECT_LT(calls.find("Encrypt(\"pemko\""), calls.find("Encrypt(\"pw\""));
    dialog->loginCallback(button(1));
    EXPECT_EQ(requests(),
              std::vector<std::string>{
                  "/users.svc/Rest/valid1 {\"uid\":\"E[pemko|M|D]\",\"pass\":\"E[pw|M|D]\"} login"});

    // The buttons of a 574 x 720 panel: three at y = 510, two at y = 600.
    const float xs[] = {49, 207, 385, 102, 272}, ys[] = {510, 510, 510, 600, 600};
    std::vector<engine::Vec2> places;
    // Each button sits in a menu of its own, and the places are collected in the order the menus
    // were added. They are compared with xs and ys by index, so adding the buttons in another
    // order fails the test even if the panel looks the same.
    for (auto* child : dialog->getChildren()) {
        auto* menu = dynamic_cast<engine::Menu*>(child);
        if (menu && !menu->getChildren().empty()) places.push_back(menu->getChildren()[0]->getPosition());
    }
    ASSERT_EQ(places.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // The table holds top-left corners measured from the panel's top; placeTopLeft turns them,
        // with the button size of 150 x 69, into the position the engine uses.
        const engine::Vec2 expected = dialog->placeTopLeft(xs[i], ys[i], 150, 69);
        EXPECT_FLOAT_EQ(places[i].x, expected.x) << i;
        EXPECT_FLOAT_EQ(places[i].y, expected.y) << i;
    }
}

TEST_F(OnlineScreens, LoginAnswersShowTheirMessageAndOnlyAVerifiedOneLogsIn) {
    const struct {
        const char* body;
        const char* message;
        engine::Color3B colour;
    } failures[] = {
        {"{\"status\":\"failure\"}", "Error! while aurhentication, please re-try after some time", kRed},
        {"not json", "Error! while aurhentication, please re-try after some time", kRed},
        {"{\"status\":\"success\",\"valid\":\"no\",\"pid\":\"P9\"}", "User name or Password incorrect!",
         kRed},
    };
    Owner* owner = nullptr;
    LoginDialog* dialog = openLogin(owner);
    dialog->userBox->setText("pemko");
    dialog->passwordBox->setText("pw");
    dialog->loginCallback(button(1));
    // One dialog takes all three answers in turn, so a refused login must leave it open and
    // listening. The last body carries a pid beside "valid":"no": the pid counts only together
    // with "yes", and P9 must not reach the player data.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.body);
        respond("login", f.body);
        EXPECT_EQ(dialog->statusLabel->getString(), f.message);
        EXPECT_EQ(dialog->statusLabel->getColor(), f.colour);
        EXPECT_TRUE(gameData::getData()->pid.empty());
    }
    respond("login", "");                                                  // no data: ignored
    respond("referralKey", "{\"status\":\"success\",\"valid\":\"yes\"}");  // not the dialog's

    // The listeners start after the failures, so the counts of one below belong to the accepted
    // login alone.
    jnitest::Listener loggedIn(GameEvents::userLoggedIn), lead(GameEvents::enableDisableLead);
    // The accepted login takes the dialog off its owner. This extra reference keeps the object
    // readable for the checks on its parent and its observing flag; the release at the end pairs
    // with it.
    dialog->retain();
    respond("login", "{\"status\":\"success\",\"valid\":\"yes\",\"pid\":\"P1\"}");
    gameData* data = gameData::getData();
    EXPECT_EQ(data->uid, "pemko");
    EXPECT_EQ(data->pid, "P1");
    // The login stores the user name and the pid, in memory and for the pid also in the settings,
    // but leaves the password field empty.
    EXPECT_EQ(data->pwd, "");
    EXPECT_EQ(engine::SettingsStore::getInstance().getStringForKey("pid"), "P1");
    ASSERT_EQ(loggedIn.events().size(), 1u);
    EXPECT_EQ(loggedIn.events()[0].payload, "1");
    ASSERT_EQ(lead.events().size(), 1u);
    EXPECT_EQ(lead.events()[0].payload, "1");
    EXPECT_EQ(dialog->getParent(), nullptr);
    EXPECT_FALSE(owner->bDialogOpen);
    EXPECT_FALSE(dialog->bObserving);
    dialog->release();
}

TEST_F(OnlineScreens, SignUpSendsTheTypeAsANumberAndShowsTheServicesError) {
    Owner* owner = nullptr;
    LoginDialog* login = openLogin(owner);
    login->signupCallback(nullptr);
    // signupCallback returns nothing, so the new panel is found as the owner's last child. It is a
    // second LoginDialog with action code 3, and the login panel stays below it.
    auto* signup = dynamic_cast<LoginDialog*>(owner->getChildren().back());
    ASSERT_NE(signup, nullptr);
    EXPECT_EQ(signup->actionCode, 3);
    EXPECT_TRUE(signup->bObserving);
    // Without a user name or a password nothing is sent.
    const struct {
        const char* user;
        const char* password;
    } incomplete[] = {{"", ""}, {"pemko", ""}, {"", "pw"}};
    for (const auto& c : incomplete) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        // Clearing the label makes each round prove its own message; the text left by the round
        // before would otherwise pass the check.
        signup->statusLabel->setString("");
        signup->userBox->setText(c.user);
        signup->passwordBox->setText(c.password);
        signup->loginCallback(button(3));
        EXPECT_EQ(signup->statusLabel->getString(), "Enter valid username and password");
        EXPECT_TRUE(requests().empty());
    }
    signup->nameBox->setText("Pemko");
    signup->userBox->setText("pemko");
    signup->passwordBox->setText("pw");
    signup->loginCallback(button(3));
    // The e-mail box was left empty and is sent all the same, encrypted as E[|M|D]: a missing
    // e-mail does not hold the request back, as a missing user name or password does. The type is
    // a bare 1, not a string.
    EXPECT_EQ(requests(), std::vector<std::string>{"/users.svc/Rest/account1 {\"name\":\"E[Pemko|M|D]\","
                                                   "\"email\":\"E[|M|D]\",\"uid\":\"E[pemko|M|D]\","
                                                   "\"pass\":\"E[pw|M|D]\",\"type\":1} account"});
    // The service's own text is appended to "Error - ", so an answer without "error" leaves the
    // bare prefix. The panel goes on listening after a failure, which lets this one panel take
    // three answers.
    respond("account", "{\"status\":\"failure\",\"error\":\"User name already exists\"}");
    EXPECT_EQ(signup->statusLabel->getString(), "Error - User name already exists");
    respond("account", "{\"status\":\"failure\"}");
    EXPECT_EQ(signup->statusLabel->getString(), "Error - ");
    EXPECT_EQ(signup->statusLabel->getColor(), kRed);
    respond("account", "{\"status\":\"success\"}");
    EXPECT_EQ(signup->statusLabel->getString(), "Account created successfully!");
    EXPECT_EQ(signup->statusLabel->getColor(), kGreen);

    // Closing the sign-up panel returns to the login panel below it.
    jnitest::Listener lead(GameEvents::enableDisableLead), controls(GameEvents::enableDisableControls);
    // Two events are told apart here. Closing either panel posts enableDisableControls, but
    // enableDisableLead has to wait until the last panel goes, since the login panel is still on
    // the screen after the first close. The owner's bDialogOpen is likewise cleared by the second
    // close.
    signup->closeCallback(nullptr);
    EXPECT_TRUE(lead.events().empty());
    ASSERT_EQ(controls.events().size(), 1u);
    EXPECT_EQ(login->getParent(), owner);
    login->closeCallback(nullptr);
    ASSERT_EQ(lead.events().size(), 1u);
    EXPECT_EQ(controls.events().size(), 2u);
    EXPECT_FALSE(owner->bDialogOpen);
}

TEST_F(OnlineScreens, TheProfilePanelAsksForTheProfileAndFillsItsBoxes) {
    Owner* owner = nullptr;
    LoginDialog* login = openLogin(owner);
    login->userBox->setText("pemko");
    login->passwordBox->setText("pw");
    // Editing a profile begins with an ordinary login check, marked by action code 4. Its request
    // is thrown away two lines below because its body is covered by another test.
    login->editprofileCallback(nullptr);
    EXPECT_EQ(login->actionCode, 4);
    requests();
    respond("login", "{\"status\":\"success\",\"valid\":\"yes\",\"pid\":\"P1\"}");
    // The accepted check opens a further panel in place of logging in. The new panel gets the pid
    // from the answer directly: the player data stays without one, yet the profile request carries
    // P1.
    auto* profile = dynamic_cast<LoginDialog*>(owner->getChildren().back());
    ASSERT_NE(profile, nullptr);
    ASSERT_NE(profile, login);
    EXPECT_TRUE(gameData::getData()->pid.empty());  // a profile edit is no login
    EXPECT_EQ(requests(), std::vector<std::string>{"/users.svc/Rest/profile1 {\"pid\":\"P1\"} profile"});
    respond("profile",
            "{\"status\":\"success\",\"name\":\"n\",\"email\":\"e\",\"pass\":\"p\",\"city\":\"Oslo\","
            "\"cont\":\"NO\"}");
    // Name, e-mail and password arrive encrypted and are run through Decrypt; city and country are
    // plain text in both directions.
    EXPECT_EQ(profile->nameBox->getText(), "D[n|M|D]");
    EXPECT_EQ(profile->emailBox->getText(), "D[e|M|D]");
    EXPECT_EQ(profile->passwordBox->getText(), "D[p|M|D]");
    EXPECT_EQ(profile->cityBox->getText(), "Oslo");
    EXPECT_EQ(profile->countryBox->getText(), "NO");
    EXPECT_FALSE(profile->bObserving);
    profile->loginCallback(button(5));
    // The boxes now hold the test host's D[...] texts, and sending wraps them once more, hence
    // E[D[n|M|D]|M|D]. The pid is again the one the panel was given.
    EXPECT_EQ(
        requests(),
        std::vector<std::string>{
            "/users.svc/Rest/updateprofile1 {\"name\":\"E[D[n|M|D]|M|D]\",\"email\":\"E[D[e|M|D]|M|D]\","
            "\"pid\":\"P1\",\"pass\":\"E[D[p|M|D]|M|D]\",\"city\":\"Oslo\",\"cont\":\"NO\"} updateprofile"});
    // The panel stopped listening once the profile was in, so sending the update has to start it
    // again for this answer to reach the label.
    respond("updateprofile", "{\"status\":\"success\"}");
    EXPECT_EQ(profile->statusLabel->getString(), "Updated successfully!");
}

// On the submit page nothing lies over the name box: neither the "Sync Profile" button beside it nor
// the score line above it.
TEST_F(OnlineScreens, TheNameBoxIsClearOfTheButtonAndTheScoreLine) {
    LeaderboardScene* board = openBoard();
    const engine::Rect box = board->nameBox->getBoundingBox();
    std::vector<engine::Rect> others;
    // Walks the whole tree of nodes and collects the two rectangles that could cover the box. It
    // is a std::function because the lambda calls itself for the children.
    std::function<void(engine::Node*)> find = [&](engine::Node* node) {
        auto* label = dynamic_cast<engine::Label*>(node);
        if (label && label->getString().rfind("My Score:", 0) == 0) others.push_back(label->getBoundingBox());
        if (auto* item = dynamic_cast<engine::MenuItemImage*>(node)) {
            engine::Rect r = item->getBoundingBox();
            // An item's box is relative to its menu, while the name box is relative to the board.
            // Adding the menu's position brings both into the same coordinates.
            r.origin = r.origin + item->getParent()->getPosition();
            // The button's text is a separate label on the board, not part of the item. The right
            // button is therefore the one whose box contains the position of the "Sync Profile"
            // caption.
            for (engine::Node* other : board->getChildren()) {
                auto* caption = dynamic_cast<engine::Label*>(other);
                if (caption && caption->getString() == "Sync Profile" &&
                    r.containsPoint(caption->getPosition()))
                    others.push_back(r);
            }
        }
        for (engine::Node* child : node->getChildren()) find(child);
    };
    find(board);
    // Without this count the loop below would pass on an empty list, for example after a caption
    // was reworded.
    ASSERT_EQ(others.size(), 2u);
    for (const engine::Rect& other : others)
        EXPECT_FALSE(other.intersectsRect(box)) << other.getMinX() << "," << other.getMinY() << " "
                                                << other.size.width << "x" << other.size.height;
}

TEST_F(OnlineScreens, TheLeaderboardRegistersTheDeviceWhenItHasNone) {
    // Must happen before the board is opened: the missing id is what makes the opening screen send
    // the devkey request and keep its two sending buttons disabled.
    gameData::getData()->devid.clear();
    LeaderboardScene* board = openBoard();
    EXPECT_FALSE(board->postButton->isEnabled());
    EXPECT_FALSE(board->backupButton->isEnabled());
    EXPECT_EQ(requests(), std::vector<std::string>{"/Score.svc/Rest/devid {\"game\":\"pemko\"} devkey"});
    respond("devkey", "{\"status\":\"failure\"}");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Error in registering app");
    respond("devkey", "{\"status\":\"success\",\"devid\":\"D42\"}");
    EXPECT_EQ(gameData::getData()->devid, "D42");
    EXPECT_TRUE(board->postButton->isEnabled());
    EXPECT_TRUE(board->backupButton->isEnabled());
    // An empty answer counts as no connection and has its own message here, whereas the login
    // panel ignores one.
    respond("devkey", "");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Error! unable to connect");
}

// The texts of a list page's row I: rank, score, name, city / country.
std::vector<std::string> rowTexts(LeaderboardScene* board, int tab, ssize_t i) {
    std::vector<std::string> out;
    // Reads the labels in the order the cell added them and passes over children that are not
    // labels. The result's index 2 is the name, which later tests use to tell whose rows a page
    // shows. Row 0 carries the rank text "1.".
    for (auto* child : board->tableCellAtIndex(board->lists[tab].table, i)->getChildren())
        if (auto* label = dynamic_cast<engine::Label*>(child)) out.push_back(label->getString());
    return out;
}

// The pages differ in two values: today, week and all time use cat 1 with their own report, while
// the players-ahead page uses "all" with cat 2.
std::string topRequest(const char* report, int cat) {
    return std::string("/Score.svc/Rest/topscores {\"game\":\"pemko\",\"report\":\"") + report +
           "\",\"did\":\"DEV1\",\"count\":10,\"asc\":0,\"cat\":" + std::to_string(cat) + "} topscores";
}

TEST_F(OnlineScreens, EachListPageAsksOnceForItsPeriodAndShowsTheRows) {
    LeaderboardScene* board = openBoard();
    requests();
    // In the tables below, index 1 is today, 2 the week, 3 the players ahead and 4 all time. The
    // week page is shown twice while its request is out, and that must not queue it a second time.
    board->weekCallback(nullptr);
    board->submitScoreCallback(nullptr);
    board->weekCallback(nullptr);
    board->aheadPlayersCallback(nullptr);
    board->allCallback(nullptr);
    board->todayCallback(nullptr);
    // One request is out at a time; each answer lets the next page's go.
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("weekly", 1)});
    EXPECT_EQ(board->lists[2].statusLabel->getString(), "Loading info...");
    // The list has three entries but gives two rows, because 7 is not an object. 980.6 is rounded
    // to "981", and the missing city and country of the second row leave " / ".
    respond("topscores",
            "{\"status\":\"success\",\"rank\":\"\",\"list\":[{\"name\":\"A\",\"pid\":\"1\",\"city\":\"X\","
            "\"cont\":\"Y\",\"scr\":\"1250\"},{\"name\":\"B\",\"scr\":\"980.6\"},7]}");
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("all", 2)});
    ASSERT_EQ(board->lists[2].rows.size(), 2u);
    EXPECT_EQ(board->lists[2].rankLabel->getString(), "MY RANK: ");
    EXPECT_EQ(board->lists[2].statusLabel->getString(), "");
    EXPECT_EQ(rowTexts(board, 2, 0), (std::vector<std::string>{"1.", "1250", "A", "X / Y"}));
    EXPECT_EQ(rowTexts(board, 2, 1), (std::vector<std::string>{"2.", "981", "B", " / "}));
    respond("topscores", "{\"status\":\"success\",\"rank\":\"7\",\"list\":[]}");
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("all", 1)});
    EXPECT_EQ(board->lists[3].rankLabel->getString(), "MY RANK: 7");
    EXPECT_EQ(board->lists[2].rankLabel->getString(), "MY RANK: ");
    // A failure also frees the way for the next page in the queue; otherwise one bad answer would
    // leave the remaining pages on "Loading info..." for good.
    respond("topscores", "{\"status\":\"failure\"}");
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("daily", 1)});
    EXPECT_EQ(board->lists[4].statusLabel->getString(), "Error! while retrieving list");
    EXPECT_EQ(board->lists[1].statusLabel->getString(), "Loading info...");
}

// Texts are cut to what the service ever sends as they arrive, so a hostile one never reaches a
// screen or the settings whole.
TEST_F(OnlineScreens, LongTextsAndListsFromTheServiceAreCutOnArrival) {
    LeaderboardScene* board = openBoard();
    requests();
    board->weekCallback(nullptr);
    const std::string huge(1 << 20, 'n');
    // The city is a two-byte character followed by kNameBytes letters, two bytes too long. What
    // remains is the character and kNameBytes - 2 letters, so the limit counts bytes and not
    // characters.
    std::string list = "{\"name\":\"" + huge + "\",\"city\":\"\xC3\xA9" +
                       std::string(ServiceResponse::kNameBytes, 'c') + "\",\"scr\":\"5\"}";
    // Together with the first entry this makes 151 rows, of which kListRows are kept.
    for (int i = 0; i < 150; ++i) list += ",{\"name\":\"r\",\"scr\":\"1\"}";
    respond("topscores", "{\"status\":\"success\",\"rank\":\"\",\"list\":[" + list + "]}");
    ASSERT_EQ(board->lists[2].rows.size(), ServiceResponse::kListRows);
    EXPECT_EQ(board->lists[2].rows[0]->name, std::string(ServiceResponse::kNameBytes, 'n'));
    // Cut before a character, never through it.
    EXPECT_EQ(board->lists[2].rows[0]->city, "\xC3\xA9" + std::string(ServiceResponse::kNameBytes - 2, 'c'));

    respond("devkey", "{\"status\":\"success\",\"devid\":\"" + huge + "\"}");
    EXPECT_EQ(gameData::getData()->devid, std::string(ServiceResponse::kNameBytes, 'n'));
    // The text is five bytes long, two letters and one three-byte character. A cut at 4 would fall
    // inside that character, so it goes completely and two bytes are left.
    EXPECT_EQ(ServiceResponse::cut("ab\xE2\x80\xA6", 4), "ab");
}

// Today, then Week, before either answer is in: each page shows its own board of three, and the
// page whose answer failed asks again when it is shown again.
TEST_F(OnlineScreens, AnAnswerGoesToThePageThatAskedForIt) {
    LeaderboardScene* board = openBoard();
    requests();
    board->todayCallback(nullptr);
    board->weekCallback(nullptr);
    // Each answer has three rows and differs in the first name alone, so that name shows which
    // answer a page received.
    auto three = [](const char* first) {
        return std::string("{\"status\":\"success\",\"rank\":\"2\",\"list\":[{\"name\":\"") + first +
               "\",\"scr\":\"300\"},{\"name\":\"Bo\",\"scr\":\"200\"},{\"name\":\"Cy\",\"scr\":\"100\"}]}";
    };
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("daily", 1)});
    respond("topscores", three("Ann"));
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("weekly", 1)});
    respond("topscores", three("Dee"));
    for (int tab : {1, 2}) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(board->lists[tab].rows.size(), 3u);
        // The board finds the page from the table it is handed, so one data source serves the
        // tables of several pages.
        EXPECT_EQ(board->numberOfCellsInTableView(board->lists[tab].table), 3);
        EXPECT_EQ(board->lists[tab].statusLabel->getString(), "");
    }
    EXPECT_EQ(rowTexts(board, 1, 0)[2], "Ann");
    EXPECT_EQ(rowTexts(board, 2, 0)[2], "Dee");

    // All Time fails; shown again, it asks again and shows what comes.
    board->allCallback(nullptr);
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("all", 1)});
    respond("topscores", "{\"status\":\"failure\"}");
    EXPECT_EQ(board->lists[4].statusLabel->getString(), "Error! while retrieving list");
    board->todayCallback(nullptr);
    EXPECT_TRUE(requests().empty());  // Today has its rows
    board->allCallback(nullptr);
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("all", 1)});
    EXPECT_EQ(board->lists[4].statusLabel->getString(), "Loading info...");
    respond("topscores", three("Eve"));
    EXPECT_EQ(board->lists[4].rows.size(), 3u);
    EXPECT_EQ(board->lists[1].rows.size(), 3u);
    // An answer nobody waits for changes no page.
    respond("topscores", three("Fay"));
    // With no request out, the answer belongs to no page and must be dropped; handing it to the
    // page on show would replace Eve with Fay.
    EXPECT_EQ(rowTexts(board, 4, 0)[2], "Eve");
}

// A screen closed while its list loads: the answer, when it comes, fills no page of the screen
// opened after it, whose own request goes out then.
TEST_F(OnlineScreens, AnAnswerForAClosedScreenFillsNoOtherScreensPage) {
    LeaderboardScene* first = openBoard();
    requests();
    first->todayCallback(nullptr);
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("daily", 1)});
    // Removal and drain together let the first screen go while its request is still unanswered.
    // Which request is out is thus remembered beyond a single screen, and the second screen has to
    // queue behind it.
    first->removeFromParent();
    engine::AutoreleasePool::current().drain();

    LeaderboardScene* second = openBoard();
    requests();
    second->weekCallback(nullptr);
    EXPECT_TRUE(requests().empty());  // behind the closed screen's request
    respond("topscores",
            "{\"status\":\"success\",\"rank\":\"\",\"list\":[{\"name\":\"Day\",\"scr\":\"1\"}]}");
    // The late answer does two things: it is thrown away, since its page no longer exists, and it
    // ends the wait, so the weekly request goes out at once.
    EXPECT_TRUE(second->lists[2].rows.empty());
    EXPECT_EQ(second->lists[2].statusLabel->getString(), "Loading info...");
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("weekly", 1)});
    respond("topscores", "{\"status\":\"success\",\"rank\":\"\",\"list\":[{\"name\":\"Wk\",\"scr\":\"1\"}]}");
    ASSERT_EQ(second->lists[2].rows.size(), 1u);
    EXPECT_EQ(second->lists[2].rows[0]->name, "Wk");
}

// While the account dialog is open no tab takes a touch, so no list lies over it; a sign-up panel
// closing back to the login panel leaves it so.
TEST_F(OnlineScreens, TheLoginDialogKeepsTheTabsAway) {
    LeaderboardScene* board = openBoard();
    requests();
    board->loginCallback(nullptr);
    ASSERT_TRUE(board->bDialogOpen);
    const std::function<void()> taps[] = {
        [board] { board->todayCallback(nullptr); }, [board] { board->weekCallback(nullptr); },
        [board] { board->aheadPlayersCallback(nullptr); }, [board] { board->allCallback(nullptr); }};
    // Run under the login panel and again after a sign-up panel closed back to it. Tab 0 is the
    // submit page, and a size of one shows that no list page was even built.
    auto tryTabs = [&] {
        for (const auto& tap : taps) tap();
        EXPECT_EQ(board->curTab, 0);
        EXPECT_EQ(board->pages.size(), 1u);
        EXPECT_TRUE(requests().empty());
    };
    tryTabs();
    board->loginDialog->signupCallback(nullptr);
    auto* signup = dynamic_cast<LoginDialog*>(board->getChildren().back());
    ASSERT_NE(signup, nullptr);
    signup->closeCallback(nullptr);
    EXPECT_TRUE(board->bDialogOpen);
    tryTabs();
    board->loginDialog->closeCallback(nullptr);
    EXPECT_FALSE(board->bDialogOpen);
    // The counter-check: the same callback works as soon as the dialog is closed, so the silence
    // before was the dialog's doing.
    board->todayCallback(nullptr);
    EXPECT_EQ(board->curTab, 1);
    EXPECT_EQ(requests(), std::vector<std::string>{topRequest("daily", 1)});
}

TEST_F(OnlineScreens, ABackupPostsTheDocumentAndIsActivatedForTheAccount) {
    gameData::getData()->pid = "P1";
    LeaderboardScene* board = openBoard();
    // The document holds the score as a number with a decimal point and the sound setting as a
    // string, "1" for on. The restore reads the same two fields.
    EXPECT_EQ(board->getBackupData(), "{\"score\":500.0,\"sound\":\"1\"}");
    requests();
    board->backupCallback(nullptr);
    EXPECT_EQ(
        requests(),
        std::vector<std::string>{
            "/Score.svc/Rest/backup {\"game\":\"pemko\",\"did\":\"DEV1\",\"name\":\"Pem\",\"city\":\"Oslo\","
            "\"cont\":\"NO\",\"data\":\"eyJzY29yZSI6NTAwLjAsInNvdW5kIjoiMSJ9\",\"scr\":500.0} backup"});
    // A backup takes two requests. The first stores it under the device id, and its success sends
    // the second, which ties the device to the account's pid. The final message appears after the
    // second answer, so the first shows "updated" for the time between.
    respond("backup", "{\"status\":\"success\"}");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Score updated Successfully!");
    EXPECT_EQ(requests(),
              std::vector<std::string>{
                  "/Score.svc/Rest/activate {\"game\":\"pemko\",\"did\":\"DEV1\",\"pid\":\"P1\"} activate"});
    respond("activate", "{\"status\":\"success\"}");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Score backedup Successfully!");
    EXPECT_EQ(board->submitStatusLabel->getColor(), kGreen);
    respond("backup", "{\"status\":\"failure\"}");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Error!");
    EXPECT_TRUE(requests().empty());  // a failed backup is not activated
}

TEST_F(OnlineScreens, PostScoreWhileLoggedOutPostsAndActivatesNothing) {
    LeaderboardScene* board = openBoard();
    requests();
    board->submitCallback(nullptr);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    // The start of the request is enough here, because the previous test compares the whole body.
    EXPECT_EQ(sent[0].rfind("/Score.svc/Rest/backup ", 0), 0u);
    respond("backup", "{\"status\":\"success\"}");
    EXPECT_TRUE(requests().empty());  // no activation for nobody
    EXPECT_EQ(board->submitStatusLabel->getString(), "Score updated Successfully!");
    EXPECT_EQ(board->submitStatusLabel->getColor(), kGreen);
}

TEST_F(OnlineScreens, ARestoreWritesOnlyAGoodDocumentIntoTheGame) {
    gameData::getData()->pid = "P1";
    LeaderboardScene* board = openBoard();
    auto restore = [](const std::string& document) {
        const std::string text =
            base64::base64_encode(reinterpret_cast<const unsigned char*>(document.data()),
                                  static_cast<unsigned int>(document.size()));
        respond("restore", "{\"status\":\"success\",\"backup\":\"" + text + "\"}");
    };
    // None of these may change anything: no text, no JSON, no score, a score as a string, one far
    // beyond an int, a negative one, and an array in place of an object. Most carry "sound":"0",
    // so a restore that wrote the sound before it had checked the score would show up as sound
    // turned off.
    const char* bad[] = {"",
                         "not json",
                         "{\"sound\":\"0\"}",
                         "{\"score\":\"900\",\"sound\":\"0\"}",
                         "{\"score\":1e300,\"sound\":\"0\"}",
                         "{\"score\":-1,\"sound\":\"0\"}",
                         "[1234]"};
    for (const char* document : bad) {
        SCOPED_TRACE(document);
        restore(document);
        EXPECT_EQ(gameData::getData()->credits, 500);
        EXPECT_TRUE(gameData::getData()->sound);
        EXPECT_EQ(board->submitStatusLabel->getString(), "Error!");
    }
    // Nested too deep, with a good score in it; and deep enough to overflow a recursing reader's stack.
    for (const std::string& document :
         {"{\"score\":900,\"x\":" + std::string(40, '[') + std::string(40, ']') + "}",
          std::string(200000, '[')}) {
        restore(document);
        EXPECT_EQ(gameData::getData()->credits, 500);
        EXPECT_EQ(board->submitStatusLabel->getString(), "Error!");
    }
    respond("restore", "{\"status\":\"success\"}");  // no "backup" at all
    EXPECT_EQ(gameData::getData()->credits, 500);

    jnitest::Listener inventory(GameEvents::updateInventory);
    // The fraction is cut off, not rounded: 1234.9 becomes 1234, and the same number goes to the
    // player data, the settings and the inventory event.
    restore("{\"score\":1234.9,\"sound\":\"0\"}");
    EXPECT_EQ(gameData::getData()->credits, 1234);
    EXPECT_FALSE(gameData::getData()->sound);
    EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits"), 1234);
    ASSERT_EQ(inventory.events().size(), 1u);
    EXPECT_EQ(inventory.events()[0].payload, "1234");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Score restored Successfully!");
    // Without a "sound" field the sound is turned on, as the restore before had switched it off.
    // The score of 10 replaces the higher 1234: a restore overwrites and does not keep the larger
    // value.
    restore("{\"score\":10}");
    EXPECT_TRUE(gameData::getData()->sound);
    respond("restore", "{\"status\":\"failure\"}");
    EXPECT_EQ(gameData::getData()->credits, 10);
}

TEST_F(OnlineScreens, ActionsThatNeedAnAccountWaitForTheLogin) {
    LeaderboardScene* board = openBoard();
    requests();
    // Logged out, the board opens the login dialog and remembers which action was asked for
    // instead of sending a request the service could not tie to an account.
    board->backupCallback(nullptr);
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(board->nameBox->isVisible());  // the submit page hides under the dialog
    ASSERT_NE(board->loginDialog, nullptr);
    EXPECT_EQ(board->loginDialog->getParent(), board);
    // The test plays the dialog's part: the pid is set first and the event posted second, because
    // the board resumes the remembered backup as it handles the event.
    gameData::getData()->pid = "P1";
    NotificationCenter::getInstance().postNotification(GameEvents::userLoggedIn,
                                                       engine::RefString::create("1"));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("/Score.svc/Rest/backup ", 0), 0u);
    EXPECT_EQ(board->loginLabel->getString(), "Logout");

    // Logged in, "Sync Profile" asks at once and fills the boxes with the decrypted name.
    board->syncCallback(nullptr);
    EXPECT_EQ(requests(), std::vector<std::string>{"/users.svc/Rest/profile1 {\"pid\":\"P1\"} profile"});
    respond("profile", "{\"status\":\"success\",\"name\":\"n\",\"city\":\"Bergen\",\"cont\":\"Norway\"}");
    // The name is decrypted with the leaderboard's keys, LM and LD, not the dialog's.
    EXPECT_EQ(board->nameBox->getText(), "D[n|LM|LD]");
    EXPECT_EQ(board->cityBox->getText(), "Bergen");
    EXPECT_EQ(gameData::getData()->country, "Norway");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Successfully fetched profile data!");
    respond("profile", "{\"status\":\"failure\"}");
    EXPECT_EQ(board->submitStatusLabel->getString(), "Error! while retrieving profile");
}

TEST_F(OnlineScreens, TheBackgroundInstanceRegistersOnceAndStopsListening) {
    gameData::getData()->devid.clear();
    // UIType is read while the object is created, so it is set first. With 3 the instance builds
    // no nodes and is not added to a scene, so the retain below is what keeps it alive.
    LeaderboardScene::UIType = 3;
    LeaderboardScene* background = LeaderboardScene::create();
    background->retain();
    EXPECT_EQ(background->getChildrenCount(), 0u);
    auto listening = [] { return NotificationCenter::getInstance().observerCount(GameEvents::httpResponse); };
    // Other objects may listen to the same event, so the checks compare with this count taken
    // before the first request instead of with zero.
    const size_t others = listening();
    background->getUniqueKey();
    EXPECT_EQ(requests(), std::vector<std::string>{"/Score.svc/Rest/devid {\"game\":\"pemko\"} devkey"});
    respond("devkey", "");  // no answer: still listening, nothing shown
    EXPECT_EQ(listening(), others + 1);
    respond("devkey", "{\"status\":\"success\",\"devid\":\"D7\"}");
    // The device id is stored and the listening ends with the first good answer. The new device
    // then posts its score at once, with an empty "data" because this is not a full backup.
    EXPECT_EQ(listening(), others);
    EXPECT_EQ(
        requests(),
        std::vector<std::string>{
            "/Score.svc/Rest/backup {\"game\":\"pemko\",\"did\":\"D7\",\"name\":\"Pem\",\"city\":\"Oslo\","
            "\"cont\":\"NO\",\"data\":\"\",\"scr\":500.0} backup"});

    jnitest::Listener rank(GameEvents::rankUpdate);
    // Asking for the rank starts the listening again. As with the registration, a failure leaves
    // it on and a good answer ends it, so every start is matched by one stop.
    background->getMyLeaderboardRank();
    EXPECT_EQ(requests(),
              std::vector<std::string>{
                  "/Score.svc/Rest/myrank {\"game\":\"pemko\",\"devID\":\"D7\",\"asc\":0,\"ahead\":2,"
                  "\"report\":\"all\"} myrank"});
    respond("myrank", "{\"status\":\"failure\"}");
    EXPECT_EQ(listening(), others + 1);
    respond("myrank", "{\"status\":\"success\",\"rank\":\"3\"}");
    ASSERT_EQ(rank.events().size(), 1u);
    EXPECT_EQ(rank.events()[0].payload, "3");
    EXPECT_EQ(requests().size(), 1u);  // the rank answer posts the score with the full document
    EXPECT_EQ(listening(), others);
    background->release();
}

}  // namespace

namespace {

TEST_F(OnlineScreens, BackLeavesTheLeaderboardUnlessTheDialogIsOpen) {
    engine::Scene* over = LeaderboardScene::scene();
    Director::getInstance()->pushScene(over);
    // A pushed scene becomes the running one in the next turn of the main loop. The turns after
    // the key presses serve the same purpose: without them the scene count would not show whether
    // Back had an effect.
    Director::getInstance()->mainLoop(1.0f / 60);
    ASSERT_EQ(Director::getInstance()->getSceneCount(), 2u);
    auto* board = dynamic_cast<LeaderboardScene*>(over->getChildren()[0]);
    ASSERT_NE(board, nullptr);
    board->loginCallback(nullptr);  // the account dialog opens
    board->onKeyReleased(engine::KeyCode::KEY_BACK, nullptr);
    Director::getInstance()->mainLoop(1.0f / 60);
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 2u);
    board->loginDialog->closeCallback(nullptr);
    // Clears what opening and closing the dialog recorded, so the last check sees the calls of the
    // second Back alone: leaving the board asks the host to show ads again.
    jnitest::takeHostCalls();
    board->onKeyReleased(engine::KeyCode::KEY_BACK, nullptr);
    Director::getInstance()->mainLoop(1.0f / 60);
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 1u);
    EXPECT_EQ(jnitest::takeHostCalls(), "showAds(1)");
}

}  // namespace

namespace {

TEST_F(OnlineScreens, TheRecoveryPanelAndTheRestoreSendTheirBodies) {
    Owner* owner = nullptr;
    LoginDialog* login = openLogin(owner);
    login->forgotPwdCallback(nullptr);
    auto* recovery = dynamic_cast<LoginDialog*>(owner->getChildren().back());
    ASSERT_NE(recovery, nullptr);
    // The recovery panel takes the e-mail address in userBox, the box that holds the user name on
    // the login panel. Left empty, it gives the message and no request.
    recovery->loginCallback(button(2));
    EXPECT_EQ(recovery->statusLabel->getString(), "Enter valid emailid");
    EXPECT_TRUE(requests().empty());
    recovery->userBox->setText("pemko@example.org");
    recovery->loginCallback(button(2));
    EXPECT_EQ(requests(), std::vector<std::string>{
                              "/users.svc/Rest/password1 {\"email\":\"E[pemko@example.org|M|D]\"} pwdreset"});
    respond("pwdreset", "{\"status\":\"failure\"}");
    EXPECT_EQ(recovery->statusLabel->getString(),
              "Error! while retrieving password, please check that email id is correct");
    respond("pwdreset", "{\"status\":\"success\"}");
    EXPECT_EQ(recovery->statusLabel->getString(), "Password has been send to the registered email id");

    gameData::getData()->pid = "P1";
    LeaderboardScene* board = openBoard();
    requests();
    // With a pid already set the restore goes out without a login. Its body names the account and
    // no device, which is what lets a new device fetch a backup made on another.
    board->restoreCallback(nullptr);
    EXPECT_EQ(requests(), std::vector<std::string>{
                              "/Score.svc/Rest/restore {\"game\":\"pemko\",\"pid\":\"P1\"} restore"});
}

}  // namespace
