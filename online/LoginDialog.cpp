/*
 * Builds the account panels and carries a submit from the text boxes to the service and back to
 * the status line. A get...Layer method lays out a panel, and the tag on its submit button tells
 * the shared loginCallback which request to send. The request methods encrypt texts, wrap them in
 * JSON and pass them on under a command name such as "login". Answers arrive as the httpResponse
 * notification, where requestResponse picks its branch by that name. Panels share this one
 * notification, so bObserving, switched by observe and stopObserving, decides which of them
 * reacts.
 */
#include "online/LoginDialog.h"

#include <rapidjson/document.h>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "app/gameSound.h"
#include "app/javaInvoke.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Scale9Sprite.h"
#include "online/JSONX.h"
#include "online/LeaderboardScene.h"
#include "online/ServiceResponse.h"

using engine::Color3B;
using engine::Vec2;

const char* const LoginDialog::fontName = "Arial Bold";
const char* const LoginDialog::pref = "leaderboard/";
// Both key strings are empty until OnlineSettings::load() fills them. They are read again at each
// encryption, so the settings must be loaded before the first request goes out.
std::string LoginDialog::modulus;
std::string LoginDialog::delement;

namespace {

const Color3B kRed(255, 0, 0);
const Color3B kGreen(0, 255, 0);
const Color3B kBlack(0, 0, 0);

// Puts the panels' picture folder before the name: "button4.png" becomes
// "leaderboard/button4.png".
std::string picture(const char* name) {
    return std::string(LoginDialog::pref) + name;
}

// The value travels as text inside a RefString, so a switch is posted as "0" or "1", not as a
// number.
void post(const char* name, const char* text) {
    engine::NotificationCenter::getInstance().postNotification(name, engine::RefString::create(text));
}

std::string encrypted(const std::string& text) {
    return javaInvoke::Encrypt(text.c_str(), LoginDialog::modulus.c_str(), LoginDialog::delement.c_str());
}

std::string decrypted(const std::string& text) {
    return javaInvoke::Decrypt(text.c_str(), LoginDialog::modulus.c_str(), LoginDialog::delement.c_str());
}

// A box that this panel does not have, or that could not be created, reads as empty text. The
// submit checks then treat it like a box left blank.
std::string textOf(engine::EditBox* box) {
    return box ? box->getText() : std::string();
}

}  // namespace

// The new panel belongs to the autorelease pool, so the caller owns no reference. It must be added
// to a parent, as openOnOwner does, to live on.
LoginDialog* LoginDialog::create() {
    auto* dialog = new LoginDialog();
    if (!dialog->init()) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

// Prepares an empty panel only. The get...Layer methods call initBase again with the panel's size
// and add the controls.
bool LoginDialog::init() {
    if (!initBase()) return false;
    bObserving = false;
    return true;
}

// Drops whatever registrations are left under this object, so a notification posted later cannot
// call into a destroyed panel, even if it was removed without closeCallback.
LoginDialog::~LoginDialog() {
    profilePid.clear();
    engine::NotificationCenter::getInstance().removeAllObservers(this);
}

// Starts taking answers. It may be called repeatedly, as the sign-up panel does when it is built
// and again at each submit.
void LoginDialog::observe() {
    bObserving = true;
    auto& centre = engine::NotificationCenter::getInstance();
    // A second registration of the same handler would run it twice.
    centre.removeObserver(this, GameEvents::httpResponse);
    centre.addObserver(this, PK_NOTIFICATION_HANDLER(LoginDialog::requestResponse), GameEvents::httpResponse);
}

// Clears the flag as well as the registration: requestResponse tests the flag first, so a call
// that still reaches it does nothing. A second stop returns at once.
void LoginDialog::stopObserving() {
    if (!bObserving) return;
    bObserving = false;
    engine::NotificationCenter::getInstance().removeObserver(this, GameEvents::httpResponse);
}

// Here x and y give the centre of a w by h text area, and factor scales textUnit() to the font
// size. Returns null when the label cannot be created, which is why statusLabel is tested before
// each use.
engine::Label* LoginDialog::addPanelText(float x, float y, const std::string& text, float w, float h,
                                         float factor, const Color3B& colour) {
    auto* label = engine::Label::createWithTTF(text, fontName, textUnit() * factor, engine::Size(w, h),
                                               engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    if (!label) return nullptr;
    label->setColor(colour);
    label->setPosition(placeCentre(x, y));
    addBuilt(label, nullptr);
    return label;
}

void LoginDialog::setStatus(const Color3B& colour, const std::string& text) {
    if (!statusLabel) return;
    statusLabel->setColor(colour);
    statusLabel->setString(text);
}

// The position goes to the box as it is, without the placeCentre conversion that labels get.
// Callers therefore count y upwards from the middle: screenH / 2 + 45 lies above screenH / 2 - 25.
// The width follows the panel, 499 for a screenW of 574.
engine::EditBox* LoginDialog::addEditControl(float x, float y, const std::string& placeholder, float fontSize,
                                             int maxLength) {
    auto* background = engine::Scale9Sprite::create(picture("editbox1.png"));
    auto* box = engine::EditBox::create(engine::Size(static_cast<float>(screenW) - 75, 55), background);
    if (!box) return nullptr;
    box->setAnchorPoint(Vec2(0.5f, 0.5f));
    box->setPosition(Vec2(x, y));
    // The double cast drops the fraction of the size: 16.4 becomes 16.
    box->setFont(fontName, static_cast<float>(static_cast<int>(fontSize)));
    box->setFontColor(kBlack);
    box->setPlaceholderFontColor(kBlack);
    box->setPlaceHolder(placeholder);
    box->setMaxLength(maxLength);
    box->setReturnType(engine::EditBox::KeyboardReturnType::DONE);
    // Password boxes replace this flag, so their callers must set PASSWORD after this method
    // returns.
    box->setInputFlag(engine::EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    box->setDelegate(this);
    // One more than the number of children puts the box above what was added before it.
    addChild(box, static_cast<int>(getChildrenCount()) + 1);
    return box;
}

// Places a button and a separate label over it. The label's centre is offset by half its own size
// of 150 by 69, so a button at (100, 500) has its text centred on (175, 534). The button is
// returned even if the label fails. The optional list receives the label, not the button.
engine::MenuItemImage* LoginDialog::addLabelButton(float x, float y, const engine::MenuCallback& callback,
                                                   const std::string& text, int /*unused*/,
                                                   std::vector<engine::Node*>* list) {
    auto* button = addButton(x, y, picture("button4.png"), picture("buttonfocus4.png"),
                             picture("buttonfocus4.png"), callback);
    auto* label =
        engine::Label::createWithTTF(text, fontName, textUnit() * 0.3f, engine::Size(150, 69),
                                     engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER);
    if (label) {
        label->setColor(kBlack);
        label->setPosition(placeCentre(x + 75, y + 34));
        addBuilt(label, nullptr);
        if (list) list->push_back(label);
    }
    return button;
}

// The larger variant of addLabelButton: the offsets 97 and 52 are half of the 195 by 104 label,
// rounded down.
engine::MenuItemImage* LoginDialog::addLabelButton1(float x, float y, const engine::MenuCallback& callback,
                                                    const std::string& text) {
    auto* button =
        addButton(x, y, picture("button3.png"), picture("button1.png"), picture("button1.png"), callback);
    auto* label =
        engine::Label::createWithTTF(text, fontName, textUnit() * 0.5f, engine::Size(195, 104),
                                     engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER);
    if (label) {
        label->setColor(kBlack);
        label->setPosition(placeCentre(x + 97, y + 52));
        addBuilt(label, nullptr);
    }
    return button;
}

// Stretches a picture to w by h. The size is set before the sprite is positioned, and placeTopLeft
// gets the same size because x and y name the corner, not the centre.
engine::Node* LoginDialog::addScaleGraphics(float x, float y, float w, float h, const std::string& name) {
    auto* sprite = engine::Scale9Sprite::create(picture(name.c_str()));
    if (!sprite) return nullptr;
    sprite->setPreferredSize(engine::Size(w, h));
    sprite->setPosition(placeTopLeft(x, y, w, h));
    addBuilt(sprite, nullptr);
    return sprite;
}

// The offsets 287 and 360 are half of the 574 by 720 that the panels pass to initBase, so the
// background is centred. With screenW 574 and screenH 720 it starts at (0, 0).
void LoginDialog::addPanelFrame(float introY, const std::string& intro) {
    addGraphics(static_cast<float>(screenW / 2 - 287), static_cast<float>(screenH / 2 - 360),
                picture("loginbg.png"));
    if (auto* logo = addGraphics(static_cast<float>(screenW / 2 - 129), -35, picture("leaderlogo.png")))
        logo->setScale(0.7f);
    addPanelText(static_cast<float>(screenW / 2), introY, intro, 450, 200, 0.4f, kBlack);
}

// Fills this object as the login panel and returns it. It does not listen yet: with
// observeOnSubmit true, loginCallback registers it just before sending, while editprofileCallback
// registers it in either case.
LoginDialog* LoginDialog::getLoginLayer(bool observeOnSubmit) {
    initBase(574, 720);
    actionCode = actionLogin;
    bObserving = false;
    bObserveOnSubmit = observeOnSubmit;
    const float H = static_cast<float>(screenH);
    // q spaces the row of three buttons and r centres the row of two. For a screenW of 574, q is
    // 34, which puts the three at x 49, 207 and 385, and r is 102, which puts the two at 102 and
    // 272.
    const int q = (screenW - 437) / 4;
    const int r = (screenW - 370) / 2;
    addGraphics(-353, -40, picture("pause.png"));
    addPanelFrame(310, "Enter Varno User Name and Password. If you do not have, signup to get it");
    userBox = addEditControl(static_cast<float>(screenW / 2), static_cast<float>(screenH / 2 + 20),
                             "Enter User Name", textUnit() * 0.4f, 10);
    passwordBox = addEditControl(static_cast<float>(screenW / 2), static_cast<float>(screenH / 2 - 60),
                                 "Enter Password", textUnit() * 0.4f, 10);
    if (passwordBox) passwordBox->setInputFlag(engine::EditBox::InputFlag::PASSWORD);
    statusLabel = addPanelText(static_cast<float>(screenW / 2), H - 160, "", 450, 200, 0.4f, kRed);
    auto* login = addLabelButton(
        static_cast<float>(q + 15), H - 210, [this](engine::Ref* s) { loginCallback(s); }, "Login", 0);
    // This tag sends the shared loginCallback into its login branch. The other buttons have
    // callbacks of their own and need none.
    if (login) login->setTag(actionLogin);
    addLabelButton(
        static_cast<float>(2 * q + 139), H - 210, [this](engine::Ref* s) { closeCallback(s); }, "Close", 0);
    addLabelButton(
        static_cast<float>(3 * q + 283), H - 210, [this](engine::Ref* s) { editprofileCallback(s); },
        "Modify Profile", 0);
    addLabelButton(
        static_cast<float>(r), H - 120, [this](engine::Ref* s) { signupCallback(s); }, "Signup", 0);
    addLabelButton(
        static_cast<float>(r + 170), H - 120, [this](engine::Ref* s) { forgotPwdCallback(s); },
        "Forgot Password", 0);
    return this;
}

// Fills this object as the sign-up panel. It listens from the start and registers again at each
// submit, which observe() keeps to a single registration.
LoginDialog* LoginDialog::getSignupLayer() {
    initBase(574, 720);
    actionCode = actionSignup;
    observe();
    bObserveOnSubmit = true;
    const float H = static_cast<float>(screenH);
    const float cx = static_cast<float>(screenW / 2);
    const int hh = screenH / 2;
    // Centres the two buttons: for a screenW of 574, p is 88 and they stand at x 88 and 287.
    const int p = (screenW - 398) / 2;
    addPanelFrame(310, "Varno Account, You can use this account in other Varno Games also");
    nameBox = addEditControl(cx, static_cast<float>(hh + 45), "Enter Display Name", textUnit() * 0.4f, 20);
    userBox = addEditControl(cx, static_cast<float>(hh - 25), "Enter User Name", textUnit() * 0.4f, 10);
    passwordBox = addEditControl(cx, static_cast<float>(hh - 95), "Enter Password", textUnit() * 0.4f, 10);
    if (passwordBox) passwordBox->setInputFlag(engine::EditBox::InputFlag::PASSWORD);
    emailBox = addEditControl(cx, static_cast<float>(hh - 165), "Enter Emailid", textUnit() * 0.4f, 64);
    statusLabel = addPanelText(cx, H - 110, "", 450, 100, 0.4f, kRed);
    auto* submit = addLabelButton(
        static_cast<float>(p), H - 130, [this](engine::Ref* s) { loginCallback(s); }, "New Account", 0);
    if (submit) submit->setTag(actionSignup);
    addLabelButton(
        static_cast<float>(p + 199), H - 130, [this](engine::Ref* s) { closeCallback(s); }, "Close", 0);
    return this;
}

// Fills this object as the recovery panel, which begins to listen at its first submit.
LoginDialog* LoginDialog::getForgotPasswordLayer() {
    initBase(574, 720);
    actionCode = actionRecoverPassword;
    bObserving = false;
    bObserveOnSubmit = true;
    const float H = static_cast<float>(screenH);
    const float cx = static_cast<float>(screenW / 2);
    const int p = (screenW - 398) / 2;
    addPanelFrame(330, "Enter registered email address. Password will be send to email address");
    // The e-mail address is typed into userBox, not emailBox, and the recovery branch of
    // loginCallback reads it from there. The limit is therefore 64 characters instead of the 10 of
    // a user name.
    userBox = addEditControl(cx, static_cast<float>(screenH / 2), "Enter emailid", textUnit() * 0.4f, 64);
    statusLabel = addPanelText(cx, static_cast<float>(screenH / 2 + 180), "", 450, 200, 0.4f, kRed);
    auto* submit = addLabelButton(
        static_cast<float>(p), H - 100, [this](engine::Ref* s) { loginCallback(s); }, "Recover Password", 0);
    if (submit) submit->setTag(actionRecoverPassword);
    addLabelButton(
        static_cast<float>(p + 199), H - 100, [this](engine::Ref* s) { closeCallback(s); }, "Close", 0);
    return this;
}

// Fills this object as the profile panel and at once asks the service for the current values. The
// pid is that of the account to edit, taken from the login answer.
LoginDialog* LoginDialog::getEditProfileLayer(const std::string& pid) {
    initBase(574, 720);
    // Kept because updateProfile needs the pid again when the player presses Modify.
    profilePid = pid;
    bObserving = false;
    actionCode = actionModifyProfile;
    const float H = static_cast<float>(screenH);
    const float cx = static_cast<float>(screenW / 2);
    const int hh = screenH / 2;
    const int p = (screenW - 398) / 2;
    addPanelFrame(320, "Modify Varno Account info");
    nameBox = addEditControl(cx, static_cast<float>(hh + 75), "Enter Display Name", textUnit() * 0.4f, 20);
    cityBox = addEditControl(cx, static_cast<float>(hh + 15), "Enter City name", textUnit() * 0.4f, 10);
    countryBox = addEditControl(cx, static_cast<float>(hh - 45), "Enter Country Name", textUnit() * 0.4f, 10);
    passwordBox = addEditControl(cx, static_cast<float>(hh - 105), "Enter Password", textUnit() * 0.4f, 10);
    if (passwordBox) passwordBox->setInputFlag(engine::EditBox::InputFlag::PASSWORD);
    emailBox = addEditControl(cx, static_cast<float>(hh - 165), "Enter Emailid", textUnit() * 0.4f, 64);
    statusLabel = addPanelText(cx, H - 110, "", 450, 100, 0.4f, kRed);
    auto* submit = addLabelButton(
        static_cast<float>(p), H - 135, [this](engine::Ref* s) { loginCallback(s); }, "Modify", 0);
    if (submit) {
        submit->setTag(actionModifyProfile);
        submit->setScale(0.7f);
    }
    if (auto* close = addLabelButton(
            static_cast<float>(p + 199), H - 135, [this](engine::Ref* s) { closeCallback(s); }, "Close", 0))
        close->setScale(0.7f);
    bObserveOnSubmit = true;
    // The order matters: the boxes must exist before an answer can fill them, and the panel must
    // be registered before the request is sent, or the answer could pass it by.
    observe();
    getProfile(pid);
    return this;
}

// Stores the reported text in the box, where textOf reads it at submit. Boxes that this panel
// lacks are null, so without the first test a null box would match one of them and be written to.
void LoginDialog::editBoxTextChanged(engine::EditBox* box, const std::string& text) {
    if (box && (box == userBox || box == passwordBox || box == emailBox || box == nameBox || box == cityBox ||
                box == countryBox))
        box->setText(text);
}

// The submit handler of all four panels. It clears the old message, starts listening and sends the
// request chosen by the pressed button's tag, or shows a hint when a required text is empty.
void LoginDialog::loginCallback(engine::Ref* sender) {
    if (statusLabel) statusLabel->setString("");
    // Done before the request goes out, because requestResponse ignores answers while the panel is
    // not observing. The profile panel depends on it too, having stopped listening once its values
    // arrived.
    if (bObserveOnSubmit) observe();
    auto* button = dynamic_cast<engine::Node*>(sender);
    // The tag replaces whatever an earlier press left behind. If Modify Profile set actionCode to
    // 4 and the login failed, pressing Login sets it back to 1, and the next answer counts as a
    // plain login.
    actionCode = button ? button->getTag() : 0;
    switch (actionCode) {
        case actionLogin:
            if (!textOf(userBox).empty() && !textOf(passwordBox).empty())
                isValid(textOf(userBox), textOf(passwordBox));
            else if (statusLabel)
                statusLabel->setString("Enter valid username and password");
            break;
        case actionRecoverPassword:
            if (!textOf(userBox).empty())
                recoverPwd(textOf(userBox));
            else if (statusLabel)
                statusLabel->setString("Enter valid emailid");
            break;
        case actionSignup:
            if (!textOf(userBox).empty() && !textOf(passwordBox).empty())
                createAccount(textOf(nameBox), textOf(userBox), textOf(emailBox), textOf(passwordBox), 1);
            else if (statusLabel)
                statusLabel->setString("Enter valid username and password");
            break;
        case actionModifyProfile:
            // The button's tag stays 5, so another press on Modify enters this branch again and
            // sends the texts anew.
            actionCode = actionProfileSent;
            updateProfile(profilePid, textOf(nameBox), textOf(emailBox), textOf(passwordBox), textOf(cityBox),
                          textOf(countryBox));
            break;
        default:
            break;
    }
}

// Closes any of the four panels. The sender is not used, so requestResponse can call this with
// null after a successful login.
void LoginDialog::closeCallback(engine::Ref* /*sender*/) {
    // The sign-up, recovery and profile panels close back to the login panel below them, which keeps
    // its owner's taps until it closes itself.
    const bool loginPanel = actionCode == actionLogin || actionCode == actionLoginToModify;
    // The login panel is known by code 1 or 4, since editprofileCallback leaves it at 4. Only this
    // panel gives the owner back its taps and clears bDialogOpen; for the others the login panel
    // is still open underneath.
    if (loginPanel) post(GameEvents::enableDisableLead, "1");
    post(GameEvents::enableDisableControls, "1");
    stopObserving();
    if (ownerLayer && loginPanel) ownerLayer->bDialogOpen = false;
    // The panel may have no other owner than its parent: keep it alive until this call returns.
    retain();
    removeFromParentAndCleanup(true);
    // Passes the reference taken by retain() to the pool, which drops it later. An immediate
    // release could destroy the panel while a button callback or requestResponse is still running
    // on it.
    autorelease();
}

// Editing needs the account's pid, which comes with a login answer. So this sends the same request
// as Login but sets actionCode to 4, and requestResponse then opens the profile panel instead of
// closing this one.
void LoginDialog::editprofileCallback(engine::Ref* /*sender*/) {
    if (textOf(userBox).empty() || textOf(passwordBox).empty()) {
        setStatus(kRed, "Enter valid username and password");
        return;
    }
    if (statusLabel) statusLabel->setString("");
    observe();
    actionCode = actionLoginToModify;
    // The owner can be another kind of screen without this flag, hence the cast. requestResponse
    // clears the flag when it opens the profile panel.
    if (auto* board = dynamic_cast<LeaderboardScene*>(ownerLayer)) board->bProfileEdit = true;
    isValid(textOf(userBox), textOf(passwordBox));
}

// Makes the panel a sibling of this one, above it, instead of its child. It inherits ownerLayer so
// that it can open and close in the same way. The panel must already be laid out, because centring
// reads its size: an owner 1024 wide and a panel 574 wide give x = 512 - 287 = 225. A null panel
// is ignored, and without an owner the panel is not shown.
void LoginDialog::openOnOwner(LoginDialog* panel) {
    if (!panel) return;
    GraphicsBase* owner = ownerLayer;
    if (owner) owner->bDialogOpen = true;
    panel->ownerLayer = owner;
    if (!owner) return;
    panel->setPosition(Vec2(static_cast<float>(owner->screenW / 2 - panel->screenW / 2),
                            static_cast<float>(owner->screenH / 2 - panel->screenH / 2)));
    owner->addChild(panel, static_cast<int>(owner->getChildrenCount()) + 1);
    gameSound::play(SoundEvent::DialogOpens);
}

// The login panel stays open below but stops listening, so that it does not react to answers meant
// for the new panel. It registers again at its next submit if bObserveOnSubmit is set.
void LoginDialog::signupCallback(engine::Ref* /*sender*/) {
    stopObserving();
    post(GameEvents::enableDisableControls, "0");
    auto* panel = LoginDialog::create();
    if (panel) panel->getSignupLayer();
    openOnOwner(panel);
}

// Works like signupCallback, with the recovery panel in place of the sign-up one.
void LoginDialog::forgotPwdCallback(engine::Ref* /*sender*/) {
    stopObserving();
    post(GameEvents::enableDisableControls, "0");
    auto* panel = LoginDialog::create();
    if (panel) panel->getForgotPasswordLayer();
    openOnOwner(panel);
}

// Handles the answers to the account requests. The notification is shared, so answers with other
// commands are left alone, as are those that arrive while this panel is not listening.
void LoginDialog::requestResponse(engine::Ref* payload) {
    if (!bObserving) return;
    ServiceResponse response(payload);
    const std::string& command = response.command;
    if (command != "login" && command != "pwdreset" && command != "account" && command != "profile" &&
        command != "updateprofile")
        return;
    // An answer without data changes nothing, not even the status line.
    if (response.data.empty()) return;
    const bool success = response.success();

    if (command == "login") {
        if (!success) {
            setStatus(kRed, "Error! while aurhentication, please re-try after some time");
            return;
        }
        // Two separate results: "status" tells whether the request itself worked, "valid" whether
        // the name and password match an account.
        if (response.text("valid") != "yes") {
            setStatus(kRed, "User name or Password incorrect!");
            return;
        }
        profilePid = response.text("pid", ServiceResponse::kNameBytes);
        // Both Login and Modify Profile send the "login" command, so actionCode tells here which
        // of them asked.
        if (actionCode == actionLogin) {
            gameData* data = gameData::getData();
            data->uid = textOf(userBox);
            // Emptied before save(), so the stored record gets the user name and pid but no
            // password.
            data->pwd.clear();
            data->pid = profilePid;
            data->save();
            setStatus(kGreen, "User Verified Successfully!");
            post(GameEvents::userLoggedIn, "1");
            closeCallback(nullptr);  // the handler's last use of this panel
            return;
        }
        // This panel stays below the profile panel and has a passwordBox too. If it went on
        // listening, the "profile" answer would write the account's password into that box as
        // well.
        stopObserving();
        if (auto* board = dynamic_cast<LeaderboardScene*>(ownerLayer)) board->bProfileEdit = false;
        post(GameEvents::enableDisableControls, "0");
        auto* panel = LoginDialog::create();
        // Also sends the profile request, so the panel is already waiting for its values when it
        // appears.
        if (panel) panel->getEditProfileLayer(profilePid);
        openOnOwner(panel);
        return;
    }
    if (command == "pwdreset") {
        if (success)
            setStatus(kGreen, "Password has been send to the registered email id");
        else
            setStatus(kRed, "Error! while retrieving password, please check that email id is correct");
        return;
    }
    if (command == "account") {
        const int size = static_cast<int>(textUnit());
        const float x = static_cast<float>(screenW) / 2, y = static_cast<float>(screenH) / 2;
        if (success) {
            setStatus(kGreen, "Account created successfully!");
            if (auto* bubble = showMessageBubble(x, y, "Account created successfully!", size, 100))
                bubble->setColor(kGreen);
        } else {
            // If the service gives no error text, the message is just "Error - ", because a
            // missing member reads as empty.
            const std::string text = "Error - " + response.text("error");
            setStatus(kRed, text);
            if (auto* bubble = showMessageBubble(x, y, text, size, 100)) bubble->setColor(kRed);
        }
        return;
    }
    if (command == "profile") {
        // One answer is enough. A later one would overwrite what the player has typed since;
        // loginCallback registers the panel again when Modify is pressed.
        stopObserving();
        if (!success) {
            setStatus(kRed, "Error! while retrieving info");
            return;
        }
        // Name, e-mail address and password arrive encrypted, while city and country are plain,
        // matching what updateProfile sends.
        const std::string name = decrypted(response.text("name"));
        const std::string email = decrypted(response.text("email"));
        const std::string pass = decrypted(response.text("pass"));
        if (nameBox) nameBox->setText(name);
        if (cityBox) cityBox->setText(response.text("city", ServiceResponse::kNameBytes));
        if (countryBox) countryBox->setText(response.text("cont", ServiceResponse::kNameBytes));
        if (emailBox) emailBox->setText(email);
        if (passwordBox) passwordBox->setText(pass);
        setStatus(kGreen, "");
        return;
    }
    // "updateprofile"
    if (success)
        setStatus(kGreen, "Updated successfully!");
    else
        setStatus(kRed, "Error - updating profile");
}

// Returns no verdict, in spite of its name: it only sends the request, and the result reaches
// requestResponse as the "login" answer. Callers must set actionCode first, since that decides
// what a valid login leads to.
void LoginDialog::isValid(const std::string& user, const std::string& password) {
    const std::string u = encrypted(user);
    const std::string p = encrypted(password);
    JSONX body;
    body.add("uid", u);
    body.add("pass", p);
    javaInvoke::executeHTTPRequest("login", "/users.svc/Rest/valid1", body.getJSON().c_str());
}

// Sends the address encrypted. The answer comes under "pwdreset" and changes only the status line.
void LoginDialog::recoverPwd(const std::string& email) {
    JSONX body;
    body.add("email", encrypted(email));
    javaInvoke::executeHTTPRequest("pwdreset", "/users.svc/Rest/password1", body.getJSON().c_str());
}

// The four texts are encrypted one by one, so the member names stay readable in the JSON. The type
// goes as a plain number.
void LoginDialog::createAccount(const std::string& name, const std::string& user, const std::string& email,
                                const std::string& password, int type) {
    const std::string n = encrypted(name);
    const std::string e = encrypted(email);
    const std::string u = encrypted(user);
    const std::string p = encrypted(password);
    JSONX body;
    body.add("name", n);
    body.add("email", e);
    body.add("uid", u);
    body.add("pass", p);
    body.addInt("type", type);
    javaInvoke::executeHTTPRequest("account", "/users.svc/Rest/account1", body.getJSON().c_str());
}

// Needs only the pid, sent unencrypted as it came from the login answer.
void LoginDialog::getProfile(const std::string& pid) {
    JSONX body;
    body.add("pid", pid);
    javaInvoke::executeHTTPRequest("profile", "/users.svc/Rest/profile1", body.getJSON().c_str());
}

// The account is identified by pid alone; the user name is not sent and cannot be changed here.
// Only name, e-mail address and password are encrypted, the same three that the "profile" branch
// decrypts.
void LoginDialog::updateProfile(const std::string& pid, const std::string& name, const std::string& email,
                                const std::string& password, const std::string& city,
                                const std::string& country) {
    const std::string n = encrypted(name);
    const std::string e = encrypted(email);
    const std::string p = encrypted(password);
    JSONX body;
    body.add("name", n);
    body.add("email", e);
    body.add("pid", pid);
    body.add("pass", p);
    body.add("city", city);
    body.add("cont", country);
    javaInvoke::executeHTTPRequest("updateprofile", "/users.svc/Rest/updateprofile1", body.getJSON().c_str());
}
