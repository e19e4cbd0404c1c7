#pragma once
// The account dialog: four panels (login, sign-up, password recovery, profile), each its own
// LoginDialog, through which the player logs in to the game service, creates an account, asks for a
// new password and edits the profile. The login panel opens the other three on top of itself, in its
// owner screen.
#include <string>

#include "engine/widgets/EditBox.h"
#include "ui/GraphicsBase.h"

class LoginDialog : public GraphicsBase, public engine::EditBoxDelegate {
public:
    static const char* const fontName;
    static const char* const pref;
    // The account key pair handed to the host's Encrypt and Decrypt; settings, read at start-up.
    static std::string modulus;
    static std::string delement;

    static LoginDialog* create();

    LoginDialog* getLoginLayer(bool observeOnSubmit);
    LoginDialog* getSignupLayer();
    LoginDialog* getForgotPasswordLayer();
    LoginDialog* getEditProfileLayer(const std::string& pid);

    engine::EditBox* addEditControl(float x, float y, const std::string& placeholder, float fontSize,
                                    int maxLength);
    engine::MenuItemImage* addLabelButton(float x, float y, const engine::MenuCallback& callback,
                                          const std::string& text, int unused,
                                          std::vector<engine::Node*>* list = nullptr);
    engine::MenuItemImage* addLabelButton1(float x, float y, const engine::MenuCallback& callback,
                                           const std::string& text);
    engine::Node* addScaleGraphics(float x, float y, float w, float h, const std::string& picture);

    void loginCallback(engine::Ref* sender);
    void closeCallback(engine::Ref* sender);
    void editprofileCallback(engine::Ref* sender);
    void signupCallback(engine::Ref* sender);
    void forgotPwdCallback(engine::Ref* sender);

    // "httpresponse": the answers to the five account requests.
    void requestResponse(engine::Ref* payload);

    // The account requests.
    static void isValid(const std::string& user, const std::string& password);
    static void recoverPwd(const std::string& email);
    static void createAccount(const std::string& name, const std::string& user, const std::string& email,
                              const std::string& password, int type);
    static void getProfile(const std::string& pid);
    static void updateProfile(const std::string& pid, const std::string& name, const std::string& email,
                              const std::string& password, const std::string& city,
                              const std::string& country);

    void editBoxEditingDidBegin(engine::EditBox*) override {}
    void editBoxEditingDidEnd(engine::EditBox*) override {}
    void editBoxReturn(engine::EditBox*) override {}
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override;

    engine::EditBox* userBox = nullptr;
    engine::EditBox* passwordBox = nullptr;
    engine::EditBox* emailBox = nullptr;
    engine::EditBox* nameBox = nullptr;
    engine::EditBox* cityBox = nullptr;
    engine::EditBox* countryBox = nullptr;
    // What the panel's submit does (actionCode): log in, recover the password, sign up, log in to
    // modify the profile, modify it, and the modification sent.
    static constexpr int actionLogin = 1;
    static constexpr int actionRecoverPassword = 2;
    static constexpr int actionSignup = 3;
    static constexpr int actionLoginToModify = 4;
    static constexpr int actionModifyProfile = 5;
    static constexpr int actionProfileSent = 6;
    int actionCode = 0;
    bool bObserving = false;
    std::string profilePid;
    bool bObserveOnSubmit = false;
    engine::Label* statusLabel = nullptr;

protected:
    LoginDialog() = default;
    ~LoginDialog() override;

private:
    // Every panel's frame: its background, the logo and the introduction at height INTRO_Y.
    void addPanelFrame(float introY, const std::string& intro);
    bool init() override;
    void observe();
    void stopObserving();
    engine::Label* addPanelText(float x, float y, const std::string& text, float w, float h, float factor,
                                const engine::Color3B& colour);
    void setStatus(const engine::Color3B& colour, const std::string& text);
    // Opens a sign-up, recovery or profile panel on this panel's owner, centred on it.
    void openOnOwner(LoginDialog* panel);
};
