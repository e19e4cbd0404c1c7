#pragma once
// The leaderboard: a screen over the main menu with a submit page (display data, post score, login,
// profile sync, backup and restore) and four ranked lists by period; and, with UIType set, a
// background instance without a screen that registers the device and fetches the player's rank.
#include <map>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/TableView.h"
#include "ui/GraphicsBase.h"

namespace engine {
class Scene;
}
class LoginDialog;
class ServiceResponse;

// One row of a ranked list.
class score : public engine::Ref {
public:
    static score* create();

    std::string name;
    std::string city;
    std::string cont;
    std::string pid;
    float scr = 0.0f;

private:
    score() = default;
};

class LeaderboardScene : public GraphicsBase,
                         public engine::EditBoxDelegate,
                         public engine::TableViewDataSource,
                         public engine::TableViewDelegate {
public:
    static int UIType;
    static const char* const fontName;
    static const char* const pref;
    // The key pair handed to the host's Decrypt for profile names; settings, read at start-up.
    static std::string modulus;
    static std::string delement;

    static engine::Scene* scene();
    static LeaderboardScene* create();

    void getBackGroundLayer(bool unused, const std::string& scoreText);
    void showScreen(int tab);
    void submitScoreCallback(engine::Ref* sender);
    void todayCallback(engine::Ref* sender);
    void weekCallback(engine::Ref* sender);
    void aheadPlayersCallback(engine::Ref* sender);
    void allCallback(engine::Ref* sender);
    std::vector<engine::Node*> getSubmitLayer();
    std::vector<engine::Node*> getListLayer(int tab);

    static void getTopScorer(const std::string& game, int count, int asc, const std::string& report,
                             const std::string& deviceId, int category);
    static void getDevKey(const std::string& game);
    static void getMyRank(const std::string& game, const std::string& deviceId, const std::string& report,
                          int asc);
    void getUniqueKey();
    void getMyLeaderboardRank();

    void requestResponse(engine::Ref* payload);
    void userloggedin(engine::Ref* payload);
    void enabledisbalelead(engine::Ref* payload);

    void loginCallback(engine::Ref* sender);
    void submitCallback(engine::Ref* sender);
    void closeCallback(engine::Ref* sender);

    // Backup and restore.
    std::string getBackupData() override;
    bool restoreData(const std::string& data) override;
    static void backupdata(const std::string& game, const std::string& deviceId, const std::string& name,
                           const std::string& city, const std::string& country, float scoreValue,
                           const std::string& document, const char* command = "backup");
    static void activateBackup(const std::string& game, const std::string& deviceId, const std::string& pid);
    static void restoreScore(const std::string& game, const std::string& pid);
    void backupCallback(engine::Ref* sender);
    void restoreCallback(engine::Ref* sender);
    void syncCallback(engine::Ref* sender);

    engine::Node* addScaleGraphics(float x, float y, float w, float h, const std::string& picture,
                                   engine::Node* parent = nullptr);
    engine::MenuItemImage* addLabelButton(float x, float y, const engine::MenuCallback& callback,
                                          const std::string& caption, int unused,
                                          std::vector<engine::Node*>* list);
    engine::MenuItemImage* addLabelButton1(float x, float y, float unusedW, float unusedH,
                                           const engine::MenuCallback& callback, const std::string& caption,
                                           int unused, std::vector<engine::Node*>* list);
    engine::EditBox* addEditControl(float x, float y, const std::string& placeholder, float fontSize,
                                    int maxLength);

    // Table view.
    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(engine::TableView* table) override;
    void tableCellTouched(engine::TableView*, engine::TableViewCell*) override {}

    // Edit boxes.
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override;
    void editBoxReturn(engine::EditBox*) override {}

    // Back leaves the screen as "Close" does, unless the account dialog is open.
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

    std::map<std::string, std::vector<engine::Node*>> pages;
    int curTab = -1;
    LoginDialog* loginDialog = nullptr;
    // What a log-in opened by a button goes on to do (afterLogin): nothing, fetch the profile, restore
    // the score, back it up.
    static constexpr int afterLoginNothing = -1;
    static constexpr int afterLoginSync = 1;
    static constexpr int afterLoginRestore = 2;
    static constexpr int afterLoginBackup = 3;
    int afterLogin = afterLoginNothing;
    bool bSilent = false;
    // Set while the account dialog edits the profile: the "profile" answers are the dialog's then.
    bool bProfileEdit = false;
    engine::MenuItemImage* postButton = nullptr;
    engine::MenuItemImage* backupButton = nullptr;
    engine::MenuItemImage* loginButton = nullptr;
    engine::MenuItemImage* selectedTab = nullptr;
    engine::MenuItemImage* tabButtons[5] = {};
    engine::EditBox* nameBox = nullptr;
    engine::EditBox* cityBox = nullptr;
    engine::EditBox* countryBox = nullptr;
    engine::Label* submitStatusLabel = nullptr;
    engine::Label* loginLabel = nullptr;
    engine::Label* lastButtonLabel = nullptr;
    std::string scoreText;
    // The table, the "MY RANK: " line and the status line of the list page shown last.
    engine::TableView* listTable = nullptr;
    engine::Label* rankLabel = nullptr;
    engine::Label* listStatusLabel = nullptr;

    // A list page: its own rows and lines, and where its request stands.
    struct ListPage {
        std::vector<score*> rows;  // retained
        engine::TableView* table = nullptr;
        engine::Label* rankLabel = nullptr;
        engine::Label* statusLabel = nullptr;
        bool failed = false;
    };
    // By tab index, 1 to 4.
    ListPage lists[5];

protected:
    LeaderboardScene() = default;
    ~LeaderboardScene() override;

private:
    bool init() override;
    void listen();
    void stopListening();
    void setMessage(engine::Label* label, const engine::Color3B& colour, const std::string& text);
    void standardBackup(float scoreValue, const std::string& document);
    void openLogin(int action);
    // The list page of a table, or null.
    ListPage* listOf(engine::TableView* table);
    // Asks for the rows of page TAB: at once when no other list page waits, else when the answers
    // before it have come (the .cpp's waitingLists says why).
    void askForList(int tab);
    static void sendListRequest(int tab);
    void takeList(const ServiceResponse& response);
    // The answers to the service's commands, one each (requestResponse routes them); SHOWN is the
    // status line of the page shown.
    void onDevKey(const ServiceResponse& response, engine::Label* shown);
    void onMyRank(const ServiceResponse& response, engine::Label* shown);
    void onBackup(const ServiceResponse& response, engine::Label* shown);
    void onActivate(const ServiceResponse& response, engine::Label* shown);
    void onRestore(const ServiceResponse& response, engine::Label* shown);
    void onRestoredScore(const ServiceResponse& response, engine::Label* shown);
    void onProfile(const ServiceResponse& response, engine::Label* shown);
    // A button with its caption over it; the caption is also put in LIST.
    engine::MenuItemImage* addCaptionedButton(float x, float y, const char* normal, const char* selected,
                                              const char* disabled, const engine::MenuCallback& callback,
                                              const std::string& caption, std::vector<engine::Node*>* list,
                                              engine::Label** label);
};
