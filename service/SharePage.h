#pragma once
// The page a shared link opens: the invitation to the game, in the game's look, with the links that
// install it. The page reads nothing from the database; a referral key that is well formed is only
// carried on to the install links, where the installation hands it back to the service.
#include <string>

namespace service {

// A referral key as the service hands them out and as links and installations may carry them: 1 to 64
// letters, digits, '-' or '_'.
bool wellFormedReferralKey(const std::string& key);

struct ShareLinks {
    std::string store;    // the store page of the game; "&referrer=key%3DK" is appended for a key
    std::string desktop;  // the desktop package
};

// The page for KEY (any text from the query; a malformed one gives the page without a key).
std::string sharePage(const std::string& key, const ShareLinks& links);
// Its style sheet, served beside it.
const std::string& shareStyle();

// The pictures the page shows, by the name it asks for them with, and the game's picture file each
// one is taken from.
struct SharePicture {
    const char* served;
    const char* file;
};
inline constexpr SharePicture kSharePictures[] = {
    {"hero.png", "boy1.png"},
    {"coin.png", "coin.png"},
    {"world.png", "bg1.png"},
};

}  // namespace service
