#pragma once
// The more-games dialog: the maker's catalogue as sideways pages of icon tiles; tapping an icon asks
// the host for that game's store page. Opened by the main menu in its normal mode, or in its exit mode
// from the Back key, when it doubles as the exit confirmation.
#include <string>
#include <vector>

#include "engine/widgets/TableView.h"
#include "ui/GraphicsBase.h"

// One catalogue entry.
class gameItem : public engine::Ref {
public:
    static gameItem* create(const std::string& title, const std::string& package, const std::string& icon);
    ~gameItem() override;

    engine::RefString* title = nullptr;
    engine::RefString* package = nullptr;
    engine::RefString* icon = nullptr;

private:
    gameItem() = default;
};

class GamesLayer : public GraphicsBase, public engine::TableViewDataSource, public engine::TableViewDelegate {
public:
    static GamesLayer* create();
    bool init() override;

    // Builds the dialog's content; returns the dialog.
    GamesLayer* getPopupLayer();
    // The catalogue in its fixed order (title, store package id, icon picture).
    struct Entry {
        const char* title;
        const char* package;
        const char* icon;
    };
    static const std::vector<Entry>& catalogueEntries();

    void menuCloseCallback(engine::Ref* sender);
    void menuCancelCallback(engine::Ref* sender);
    void gameClicked(engine::Ref* sender);
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

    ssize_t numberOfCellsInTableView(engine::TableView* table) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, ssize_t idx) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, ssize_t idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // True while the dialog is built and used as the exit confirmation.
    static bool bExitAd;

    std::vector<gameItem*> catalogue;  // one reference each
    int rowH = 0;
    int colW = 0;
    int pageRows = 2;
    int pageCols = 4;
    int pageW = 1220;
    int pageH = 480;
    engine::TableView* gamesTable = nullptr;

protected:
    GamesLayer() = default;
    ~GamesLayer() override;

private:
    void close();
    // The mode the dialog was built in.
    bool exitMode = false;
};
