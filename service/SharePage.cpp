/*
 * Builds the HTML page behind a shared link and holds the style sheet that page asks for. The key
 * is checked first, and only a well-formed one is joined to the store link and the desktop
 * command; otherwise both appear without it. The finished strings are then escaped and placed
 * between fixed pieces of markup. Nothing is kept between calls except the constant style text.
 */
#include "service/SharePage.h"

#include <cctype>

namespace service {

namespace {

// Replaces the five characters that could end a quoted attribute or start markup. Each input
// character is looked at once, so the '&' of an entity written here is not escaped again.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

bool wellFormedReferralKey(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (unsigned char c : key) {
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

std::string sharePage(const std::string& key, const ShareLinks& links) {
    const bool keyed = wellFormedReferralKey(key);
    // Play hands "key=K" to the installed game as its install referrer.
    const std::string store = keyed ? links.store + "&referrer=key%3D" + key : links.store;
    // The permitted characters also have no special meaning to a shell, so the command needs no
    // quotes.
    const std::string command = keyed ? "pemko --host installReferrer=" + key : "pemko";
    std::string page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Pemko's World</title>
<link rel="stylesheet" href="/share/pemko.css">
</head>
<body>
<main class="panel">
<h1>Pemko's World</h1>
<img class="hero" src="/share/hero.png" alt="Pemko, the hero" width="89" height="114">
<p class="invite">A friend invites you to Pemko's World: run, jump and shoot your way through six worlds,
ride the birds, open the hidden blocks and collect every coin and star before the clock runs out.</p>
<p class="bonus"><img src="/share/coin.png" alt="" width="32" height="32"> Install the game from this page
and your friend gets free bonus coins.</p>
<p class="links">
<a class="button" id="store" href=")";
    // Escaping comes after the link is complete, so its '&' is written as "&amp;" and the browser
    // turns it back when it reads the attribute.
    page += escaped(store);
    page += R"(">Get it on the store</a>
<a class="button" id="desktop" href=")";
    page += escaped(links.desktop);
    page += R"(">Desktop package</a>
</p>
<p class="desktop">On a desktop computer, start the game once with <code>)";
    page += escaped(command);
    page += R"(</code></p>
</main>
</body>
</html>
)";
    return page;
}

const std::string& shareStyle() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. A closing parenthesis directly followed by a double quote would end the raw
    // string early; url("...") is fine because its quote comes first.
    static const std::string style =
        R"(html { background: #5fb8e8 url("/share/world.png") center bottom / cover no-repeat fixed; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  font-family: "Comfortaa", "DejaVu Sans", sans-serif; color: #3b1d08; }
.panel { box-sizing: border-box; width: min(92vw, 640px); margin: 16px; padding: 20px 24px 24px;
  text-align: center; background: #fff4dc; border: 6px solid #3b1d08; border-radius: 28px;
  box-shadow: 0 8px 0 #3b1d08; }
h1 { margin: 0 0 8px; font-size: clamp(28px, 8vw, 48px); color: #ff8a1e; letter-spacing: 1px;
  text-shadow: -3px -3px 0 #3b1d08, 3px -3px 0 #3b1d08, -3px 3px 0 #3b1d08, 3px 3px 0 #3b1d08; }
.hero { display: block; margin: 0 auto 8px; width: 89px; height: 114px; }
.invite, .bonus, .desktop { font-size: 17px; line-height: 1.45; margin: 10px 0; }
.bonus { font-weight: bold; }
.bonus img { vertical-align: middle; }
.links { display: flex; flex-wrap: wrap; gap: 12px; justify-content: center; margin: 18px 0 8px; }
.button { display: inline-block; min-width: 200px; padding: 12px 18px; font-size: 20px; font-weight: bold;
  color: #fff; text-decoration: none; background: linear-gradient(#ffa340, #ff7a10);
  border: 4px solid #3b1d08; border-radius: 18px; box-shadow: 0 5px 0 #3b1d08;
  text-shadow: 0 2px 0 #3b1d08; }
.button:hover, .button:focus { background: linear-gradient(#ffb866, #ff8a1e); }
code { display: inline-block; max-width: 100%; overflow-wrap: anywhere; padding: 2px 8px;
  background: #3b1d08; color: #fff4dc; border-radius: 8px; font-size: 15px; }
)";
    return style;
}

}  // namespace service
