/*
 * Turns a string into something drawable: either one texture rendered from a TrueType font, or a
 * list of glyph rectangles cut from bitmap font pages. The create functions that take a font fill
 * the fields, resolve the font and call relayout; setters that affect the layout call it again,
 * and draw replays the stored result. bmFont_ picks the path: when set, glyphs_ and bmPages_ are
 * used, when null, textTexture_. Open fonts, font checks, aliases and parsed bitmap fonts sit in
 * function-local statics that labels share without a lock, so labels must be laid out on one
 * thread.
 */
#include "engine/scene/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"

namespace engine {
namespace {

// Used by layoutTTF when no font file was resolved. It goes straight to openFont, without the
// isUsableFont check.
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Why the file is no usable TrueType / OpenType font, or the empty text. A font cut short keeps its
// table directory, so every table must lie inside the file.
std::string fontFault(const std::string& path) {
    const auto bytes = FileUtils::readWholeFile(path);
    if (!bytes) return "cannot be read";
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
    const size_t size = bytes->size();
    // The header is 12 bytes; this test must come first, because the signature and table count
    // below are read without further bounds checks.
    if (size < 12) return "is cut short (" + std::to_string(size) + " bytes)";
    const bool sfnt = (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || std::memcmp(b, "OTTO", 4) == 0 ||
                      std::memcmp(b, "true", 4) == 0;
    // A font collection has another header layout, so it is accepted here before the table walk,
    // which would misread it.
    if (std::memcmp(b, "ttcf", 4) == 0) return std::string();
    if (!sfnt) return "is not a TrueType or OpenType font";
    // Reads n bytes as a big-endian number, the byte order of font files: 00 0A gives 10.
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<size_t>(i)];
        return v;
    };
    const size_t tables = be(4, 2);
    // Each table record takes 16 bytes after the header, so 10 tables need 12 + 160 = 172 bytes.
    // Checking this first keeps the record reads in the loop inside the buffer.
    if (12 + tables * 16 > size) return "is cut short inside its table directory";
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = 12 + i * 16;
        // Offset plus length is summed in 64 bits: two large 32-bit values would otherwise wrap
        // round to a small end and pass the test.
        const uint64_t end = uint64_t(be(record + 8, 4)) + be(record + 12, 4);
        if (end > size)
            return "is cut short: its table '" + bytes->substr(record, 4) + "' ends at byte " +
                   std::to_string(end) + " of " + std::to_string(size);
    }
    return std::string();
}

// A font file that exists but cannot serve: said once per file, with the reason.
bool isUsableFont(const std::string& path) {
    // The verdict, good or bad, is kept per path until the program ends, so a file replaced on
    // disk meanwhile is not checked again.
    static std::map<std::string, bool> checked;
    auto it = checked.find(path);
    if (it != checked.end()) return it->second;
    const std::string fault = fontFault(path);
    if (!fault.empty()) PK_LOGE("Engine", "font %s %s", path.c_str(), fault.c_str());
    return checked[path] = fault.empty();
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Returns the NAME=FILE pairs of the current resource root. The file is read again only when the
// root differs from the last one seen; the root is noted before reading, so a missing list is not
// looked for at every call.
const std::map<std::string, std::string>& aliasTable() {
    static std::string loadedFor = "\x01";
    static std::map<std::string, std::string> table;
    const std::string& root = FileUtils::getInstance().getResourceRoot();
    if (root == loadedFor) return table;
    loadedFor = root;
    table.clear();
    std::string file = FileUtils::joinPath(root, "fonts/aliases.txt");
    std::string why;
    // A few lines of names: anything this large is no alias list, and is not read.
    auto text = FileUtils::readWholeFile(file, &why, size_t(64) << 10);
    if (!text) {
        // A list that does not exist is normal and stays silent; the reason is recognised by its
        // text, which must match the system's wording for ENOENT. Other failures are logged.
        if (why != std::strerror(ENOENT))
            PK_LOGE("Engine", "font alias list %s is unreadable: %s", file.c_str(), why.c_str());
        return table;
    }
    std::istringstream in(*text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        // A bad line is logged and skipped, and the rest of the list still counts. The split is at
        // the first '=', so a file name may contain one; a name given twice keeps its last file.
        if (eq == std::string::npos || trim(line.substr(eq + 1)).empty()) {
            PK_LOGE("Engine", "font alias list %s, line %d: no NAME=FILE (cut short?): %s", file.c_str(),
                    number, line.c_str());
            continue;
        }
        table[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return table;
}

// The open fonts, by file and size; closed (and the font engine stopped) when the program ends.
struct FontCache {
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    ~FontCache() {
        // Fonts must be closed before TTF_Quit, since SDL_ttf cannot close them after it has shut
        // down. Failed opens are stored as null and are skipped.
        for (auto& entry : fonts)
            if (entry.second) TTF_CloseFont(entry.second);
        fonts.clear();
        if (TTF_WasInit()) TTF_Quit();
    }
};

// Returns a font owned by the cache; callers must not close it. SDL_ttf is started on first use,
// and a failed start is not remembered, so the next call tries again.
TTF_Font* openFont(const std::string& path, int size) {
    static FontCache cache;
    auto& fonts = cache.fonts;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        PK_LOGE("Engine", "font engine: %s", TTF_GetError());
        return nullptr;
    }
    auto key = std::make_pair(path, size);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    if (!font) PK_LOGE("Engine", "cannot open font %s: %s", path.c_str(), TTF_GetError());
    // A failed open is stored too, as null, so the same file and size is neither retried nor
    // logged again.
    fonts[key] = font;
    return font;
}

// Decodes UTF-8; malformed bytes come out as U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& s) {
    // The lead byte gives the first bits and the number of bytes to follow, and each of those adds
    // six bits. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC, the euro sign.
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80)
            cp = c, extra = 0;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, extra = 3;
        else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is skipped, so good text after a broken sequence survives: C3 41
            // gives U+FFFD and then 'A'.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// TEXT cut after kMaxShownChars characters, with "..." in place of the rest.
std::string boundedText(const std::string& text) {
    // The cut is made on a copy before wrapping, which bounds the measuring and rendering work
    // while text_ stays whole.
    const size_t end = utf8Prefix(text, Label::kMaxShownChars);
    return end == text.size() ? text : text.substr(0, end) + "...";
}

std::vector<std::string> splitLines(const std::string& text) {
    // "a\r\nb" gives "a" and "b", and a trailing newline gives a last empty line, which still
    // takes up height.
    std::vector<std::string> lines;
    std::string current;
    for (char ch : text) {
        if (ch == '\n') {
            lines.push_back(current);
            current.clear();
        } else if (ch != '\r') {
            current += ch;
        }
    }
    lines.push_back(current);
    return lines;
}

// Greedy word wrap of one line by a width function.
template <class Measure>
std::vector<std::string> wrapLine(const std::string& line, float maxWidth, Measure measure) {
    // A width of 0 or less means no wrapping, and a line that fits is returned untouched.
    if (maxWidth <= 0 || measure(line) <= maxWidth) return {line};
    std::vector<std::string> out;
    std::string current;
    size_t i = 0;
    while (i < line.size()) {
        size_t space = line.find(' ', i);
        std::string word = line.substr(i, space == std::string::npos ? std::string::npos : space - i);
        i = space == std::string::npos ? line.size() : space + 1;
        std::string candidate = current.empty() ? word : current + " " + word;
        // The first word of a line is taken whatever its width, so a word wider than the limit
        // overhangs on its own line instead of being split. At 10 units a character and a limit of
        // 50, "aa bb cc" becomes "aa bb" (50) and "cc"; the space at the break is dropped.
        if (current.empty() || measure(candidate) <= maxWidth) {
            current = candidate;
        } else {
            out.push_back(current);
            current = word;
        }
    }
    out.push_back(current);
    return out;
}

// The lines of text as shown: wrapped at the box width when the label has one, else at the maximum line
// width (0: no wrapping). An empty text has no lines.
template <class Measure>
std::vector<std::string> shownLines(const std::string& text, float boxWidth, float maxLineWidth,
                                    Measure measure) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    // A box width wins over the maximum line width. Each newline-separated line is wrapped by
    // itself, so explicit breaks are kept.
    const float wrap = boxWidth > 0 ? boxWidth : maxLineWidth;
    for (const std::string& line : splitLines(text))
        for (std::string& piece : wrapLine(line, wrap, measure)) lines.push_back(std::move(piece));
    return lines;
}

// The left shift for a piece of text with SPACE units to spare: for 40, CENTER gives 20, RIGHT 40
// and the rest 0. Text wider than its box gives a negative space and sticks out to the left.
float alignShift(TextHAlignment a, float space) {
    switch (a) {
        case TextHAlignment::CENTER:
            return space / 2.0f;
        case TextHAlignment::RIGHT:
            return space;
        default:
            return 0.0f;
    }
}

// key=value pairs of one BMFont line; values may be quoted.
std::map<std::string, std::string> parseFields(const std::string& line, std::string* tag) {
    // The first word becomes the tag and the rest the fields: info face="My Font" size=-32 gives
    // tag "info", face "My Font" and size "-32". A key without '=' gets an empty value, and an
    // unclosed quote takes the rest of the line.
    std::map<std::string, std::string> fields;
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    };
    skipSpace();
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    *tag = line.substr(start, i - start);
    while (i < line.size()) {
        skipSpace();
        size_t keyStart = i;
        while (i < line.size() && line[i] != '=' && line[i] != ' ' && line[i] != '\t') ++i;
        std::string key = line.substr(keyStart, i - keyStart);
        if (i >= line.size() || line[i] != '=') {
            if (!key.empty()) fields[key] = "";
            continue;
        }
        ++i;
        std::string value;
        if (i < line.size() && line[i] == '"') {
            ++i;
            size_t close = line.find('"', i);
            value = line.substr(i, close == std::string::npos ? std::string::npos : close - i);
            i = close == std::string::npos ? line.size() : close + 1;
        } else {
            size_t vs = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            value = line.substr(vs, i - vs);
        }
        if (!key.empty()) fields[key] = value;
    }
    return fields;
}

// Reads a field as a number. A missing, empty or non-numeric value gives the fallback, while
// trailing characters are ignored, so "12px" is 12.
float number(const std::map<std::string, std::string>& f, const char* key, float fallback = 0) {
    auto it = f.find(key);
    if (it == f.end() || it->second.empty()) return fallback;
    char* end = nullptr;
    float v = std::strtof(it->second.c_str(), &end);
    return end == it->second.c_str() ? fallback : v;
}

// Labels that use the same file share one parsed font. A failure is cached as null, so a bad file
// is parsed and logged once and is not read again during the run.
std::shared_ptr<const BMFontData> loadBMFont(const std::string& fullPath) {
    static std::map<std::string, std::shared_ptr<const BMFontData>> fonts;
    auto it = fonts.find(fullPath);
    if (it != fonts.end()) return it->second;
    std::shared_ptr<const BMFontData> result;
    if (auto text = FileUtils::readWholeFile(fullPath)) {
        auto data = std::make_shared<BMFontData>();
        std::string error;
        if (BMFontData::parse(*text, data.get(), &error))
            result = data;
        else
            PK_LOGE("Engine", "bad bitmap font %s: %s", fullPath.c_str(), error.c_str());
    }
    fonts[fullPath] = result;
    return result;
}

}  // namespace

// --- BMFontData ---------------------------------------------------------------------------------

const BMFontChar* BMFontData::find(uint32_t id) const {
    // Binary search, which needs chars sorted by id; parse sorts them as its last step. The
    // pointer leads into chars and lasts only as long as that vector is unchanged.
    auto it = std::lower_bound(chars.begin(), chars.end(), id,
                               [](const BMFontChar& c, uint32_t v) { return c.id < v; });
    return it != chars.end() && it->id == id ? &*it : nullptr;
}

float BMFontData::kerning(uint32_t first, uint32_t second) const {
    // The first matching pair wins, and a pair that is not listed has no kerning.
    for (const Kerning& k : kernings)
        if (k.first == first && k.second == second) return k.amount;
    return 0;
}

// Reads the text form of a BMFont file line by line; tags not handled here are ignored. On failure
// OUT may be partly filled and must not be used, which is why loadBMFont drops it. ERROR may be
// null.
bool BMFontData::parse(const std::string& text, BMFontData* out, std::string* error) {
    *out = BMFontData();
    std::istringstream in(text);
    std::string line;
    bool sawCommon = false;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string tag;
        auto f = parseFields(line, &tag);
        if (tag.empty()) continue;
        if (tag == "info") {
            out->face = f["face"];
            // The size may be written as a negative number, so only its magnitude is kept.
            out->size = std::fabs(number(f, "size"));
        } else if (tag == "common") {
            out->lineHeight = number(f, "lineHeight");
            out->base = number(f, "base");
            sawCommon = true;
        } else if (tag == "page") {
            int id = static_cast<int>(number(f, "id", -1));
            // The default of -1 makes a page without an id fail here too. The upper limit keeps a
            // wild id from growing the vector.
            if (id < 0 || id > 255 || f["file"].empty()) {
                if (error) *error = "line " + std::to_string(lineNo) + ": bad page";
                return false;
            }
            // Pages may come in any order: id 2 first makes three entries, and 0 and 1 stay empty
            // until their own lines arrive.
            if (out->pages.size() <= static_cast<size_t>(id)) out->pages.resize(static_cast<size_t>(id) + 1);
            out->pages[static_cast<size_t>(id)] = f["file"];
        } else if (tag == "char") {
            BMFontChar c;
            float id = number(f, "id", -1);
            if (id < 0) {
                if (error) *error = "line " + std::to_string(lineNo) + ": char without id";
                return false;
            }
            c.id = static_cast<uint32_t>(id);
            c.rect = Rect(number(f, "x"), number(f, "y"), number(f, "width"), number(f, "height"));
            c.xOffset = number(f, "xoffset");
            c.yOffset = number(f, "yoffset");
            c.xAdvance = number(f, "xadvance");
            c.page = static_cast<int>(number(f, "page"));
            out->chars.push_back(c);
        } else if (tag == "kerning") {
            out->kernings.push_back({static_cast<uint32_t>(number(f, "first")),
                                     static_cast<uint32_t>(number(f, "second")), number(f, "amount")});
        }
    }
    if (!sawCommon || out->pages.empty()) {
        if (error) *error = sawCommon ? "no page" : "no common line";
        return false;
    }
    // Checked only after the whole file is read, because a page line may follow the chars that use
    // it. An empty name marks a gap left by the resize above.
    for (const BMFontChar& c : out->chars) {
        if (c.page < 0 || static_cast<size_t>(c.page) >= out->pages.size() ||
            out->pages[static_cast<size_t>(c.page)].empty()) {
            if (error) *error = "char " + std::to_string(c.id) + " on a missing page";
            return false;
        }
    }
    // The sort that find relies on. It is stable, so of two chars with the same id find returns
    // the one that came first in the file.
    std::stable_sort(out->chars.begin(), out->chars.end(),
                     [](const BMFontChar& a, const BMFontChar& b) { return a.id < b.id; });
    return true;
}

// --- font look-up -------------------------------------------------------------------------------

// FOUND says whether a file was there at all (then an unusable one was reported with its fault).
static std::string resolveFontFile(const std::string& fontName, bool& found) {
    // The name itself is tried first and the alias list second, so an alias also helps when the
    // direct file exists but is unusable. An empty result with FOUND true means that isUsableFont
    // has already logged the reason.
    FileUtils& files = FileUtils::getInstance();
    std::string direct = files.fullPathForFilename(fontName);
    found = !direct.empty();
    if (found && isUsableFont(direct)) return direct;
    const auto& aliases = aliasTable();
    auto it = aliases.find(fontName);
    if (it != aliases.end()) {
        std::string target = files.fullPathForFilename(it->second);
        found = found || !target.empty();
        if (!target.empty() && isUsableFont(target)) return target;
    }
    return {};
}

// For callers that need only the path; it is empty when neither the name nor its alias leads to a
// usable font.
std::string resolveFontFile(const std::string& fontName) {
    bool found = false;
    return resolveFontFile(fontName, found);
}

// --- Label --------------------------------------------------------------------------------------

Label::Label() {
    anchorPoint_ = Vec2::ANCHOR_MIDDLE;
    cascadeOpacity_ = true;
    cascadeColor_ = true;
}

// Gives back the references taken in layoutTTF and initBMFont.
Label::~Label() {
    if (textTexture_) textTexture_->release();
    for (Texture2D* t : bmPages_) t->release();
}

// No font or text is set and nothing is laid out here; the first setter that changes something
// does that.
Label* Label::create() {
    auto* label = new Label();
    label->init();
    label->autorelease();
    return label;
}

// The fields are written directly, not through the setters, so the text is laid out once, at the
// end, when the font is resolved. Each setter would trigger a layout of its own.
Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new Label();
    label->init();
    label->autorelease();
    label->text_ = text;
    label->dimensions_ = dimensions;
    label->hAlignment_ = hAlignment;
    label->vAlignment_ = vAlignment;
    label->initTTF(fontFile, fontSize);
    label->relayout();
    return label;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
    // Takes the same look-up as a font file, so a system font name can be mapped to a file in the
    // alias list.
    return createWithTTF(text, font, fontSize, dimensions, hAlignment, vAlignment);
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment hAlignment,
                               int maxLineWidth, const Vec2& imageOffset) {
    auto* label = new Label();
    label->init();
    label->autorelease();
    label->text_ = text;
    label->hAlignment_ = hAlignment;
    label->maxLineWidth_ = static_cast<float>(maxLineWidth);
    label->imageOffset_ = imageOffset;
    // When initBMFont fails, bmFont_ is still null, so relayout takes the TrueType path. A name
    // that does not resolve to a usable TrueType font either is drawn in the fallback font at size
    // 32.
    if (!label->initBMFont(fntFile)) label->initTTF(fntFile, 32.0f);
    label->relayout();
    return label;
}

bool Label::initTTF(const std::string& fontFile, float fontSize) {
    fontName_ = fontFile;
    fontSize_ = fontSize;
    bool found = false;
    resolvedFontPath_ = resolveFontFile(fontFile, found);
    // Reported only if no file was there at all, since an unusable one has been logged already.
    // The result is true even then, because layoutTTF can use the fallback font.
    if (resolvedFontPath_.empty() && !found) FileUtils::getInstance().reportMissing(fontFile);
    return true;
}

bool Label::initBMFont(const std::string& fntFile) {
    fontName_ = fntFile;
    std::string path = FileUtils::getInstance().fullPathForFilename(fntFile);
    if (path.empty()) {
        FileUtils::getInstance().reportMissing(fntFile);
        return false;
    }
    bmFont_ = loadBMFont(path);
    if (!bmFont_) {
        FileUtils::getInstance().reportMissing(fntFile);
        return false;
    }
    resolvedFontPath_ = path;
    TextureCache* cache = Director::getInstance()->getTextureCache();
    std::string folder = FileUtils::directoryOf(path);
    // Page names are relative to the folder of the font file. Textures are appended in page order,
    // so a glyph's page number indexes bmPages_ directly; this holds only if bmPages_ was empty
    // before. The retain is matched in the destructor.
    for (const std::string& page : bmFont_->pages) {
        const std::string name = FileUtils::joinPath(folder, page);
        Texture2D* t = cache->addImage(name);
        cache->keepForRun(name);
        t->retain();
        bmPages_.push_back(t);
    }
    return true;
}

void Label::decodeAhead() {
    // A TrueType label has no pages, so this does nothing for it.
    for (Texture2D* page : bmPages_) page->decodeAhead();
}

void Label::setString(const std::string& text) {
    // Setting the same text again costs no new layout or texture.
    if (text == text_) return;
    text_ = text;
    relayout();
}

void Label::setTextColor(const Color4B& color) {
    // Alpha is left out on purpose: draw multiplies it in, so fading the text does not render it
    // again. Bitmap font text takes its whole colour in draw.
    bool rgbChanged = color.r != textColor_.r || color.g != textColor_.g || color.b != textColor_.b;
    textColor_ = color;
    // TrueType text is rendered in its colour (a tint costs the software renderer a slow path).
    if (rgbChanged && !bmFont_) relayout();
}

void Label::setDimensions(float width, float height) {
    if (dimensions_ == Size(width, height)) return;
    dimensions_ = Size(width, height);
    relayout();
}

void Label::setMaxLineWidth(float width) {
    if (maxLineWidth_ == width) return;
    maxLineWidth_ = width;
    relayout();
}

void Label::setAlignment(TextHAlignment hAlignment) {
    setAlignment(hAlignment, vAlignment_);
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment == hAlignment_ && vAlignment == vAlignment_) return;
    hAlignment_ = hAlignment;
    vAlignment_ = vAlignment;
    relayout();
}

// Must run after a change to the text, font, box, line width or alignment, because draw does not
// notice such changes itself.
void Label::relayout() {
    if (bmFont_)
        layoutBMFont();
    else
        layoutTTF();
}

// Measures and wraps the text, sets the content size and renders the lines into one texture. The
// old texture is dropped first, so an early return leaves nothing stale for draw to show.
void Label::layoutTTF() {
    if (textTexture_) {
        textTexture_->release();
        textTexture_ = nullptr;
    }
    // Fonts are opened at whole sizes of at least 1: 17.5 becomes 18 and 0.3 becomes 1.
    int size = std::max(1, static_cast<int>(std::lround(fontSize_)));
    TTF_Font* font = openFont(resolvedFontPath_.empty() ? kFallbackFont : resolvedFontPath_, size);
    // Not even the fallback font could be opened. The label keeps its box size, so the layout
    // around it still works, but draws nothing.
    if (!font) {
        numLines_ = 0;
        setContentSize(dimensions_);
        return;
    }
    auto measure = [font](const std::string& s) {
        int w = 0, h = 0;
        if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0.0f;
        return static_cast<float>(w);
    };
    std::vector<std::string> lines =
        shownLines(boundedText(text_), dimensions_.width, maxLineWidth_, measure);
    numLines_ = static_cast<int>(lines.size());

    int lineSkip = TTF_FontLineSkip(font);
    float textW = 0;
    std::vector<float> widths;
    for (const std::string& l : lines) {
        widths.push_back(measure(l));
        textW = std::max(textW, widths.back());
    }
    float textH = static_cast<float>(lineSkip * numLines_);
    // Each axis is decided by itself: with a box of 200 x 0 the width is fixed at 200 and the
    // height follows the number of lines.
    Size content(dimensions_.width > 0 ? dimensions_.width : textW,
                 dimensions_.height > 0 ? dimensions_.height : textH);
    setContentSize(content);
    // The content size is already set at this point, so an empty label still reports a correct
    // size. Stopping here also avoids asking for a surface without width.
    if (numLines_ == 0 || textW <= 0) return;

    // Lines past the bound are left out of the picture, not drawn at any size.
    int surfaceW = std::min(kMaxTextureSide, static_cast<int>(std::ceil(textW)));
    int surfaceH = std::min(kMaxTextureSide, static_cast<int>(textH));
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, surfaceW, surfaceH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!canvas) return;
    // Alpha 0 everywhere, so the gaps between and beside lines stay transparent.
    SDL_FillRect(canvas, nullptr, 0);
    // Opaque ink, because the alpha of textColor_ is applied in draw; using it here as well would
    // fade the text twice.
    const SDL_Color ink{textColor_.r, textColor_.g, textColor_.b, 255};
    for (size_t i = 0; i < lines.size() && lineSkip * static_cast<int>(i) < surfaceH; ++i) {
        // A blank line needs no picture, but it keeps its slot because positions come from the
        // index i.
        if (lines[i].empty()) continue;
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, lines[i].c_str(), ink);
        if (!rendered) continue;
        // Lines do not overlap: copying keeps the glyphs' own alpha instead of blending onto nothing.
        SDL_SetSurfaceBlendMode(rendered, SDL_BLENDMODE_NONE);
        // Alignment is done in two parts: here the line within the picture, below the picture
        // within the box. For RIGHT with a box of 200, a widest line of 100 and a line of 60, that
        // is 40 + 100 = 140, which equals 200 - 60.
        SDL_Rect dst{static_cast<int>(alignShift(hAlignment_, textW - widths[i])),
                     lineSkip * static_cast<int>(i), rendered->w, rendered->h};
        SDL_BlitSurface(rendered, nullptr, canvas, &dst);
        SDL_FreeSurface(rendered);
    }
    textTexture_ = Texture2D::createWithSurface(canvas);
    // The label holds its own reference, released at the next layout or in the destructor.
    if (textTexture_) textTexture_->retain();
    float x = alignShift(hAlignment_, content.width - textW);
    float y = 0;
    // y runs upwards from the bottom of the label. With a box height of 100 and a text height of
    // 40, TOP gives 60, CENTER 30 and BOTTOM 0.
    switch (vAlignment_) {
        case TextVAlignment::TOP:
            y = content.height - textH;
            break;
        case TextVAlignment::CENTER:
            y = (content.height - textH) / 2;
            break;
        case TextVAlignment::BOTTOM:
            y = 0;
            break;
    }
    // Whole units keep the picture off half positions: 30.5 becomes 31.
    textOffset_ = Vec2(std::round(x), std::round(y));
}

// Wraps the text and stores one source rectangle and position per visible glyph. No texture is
// made, so a new layout only rebuilds glyphs_. Must be called with bmFont_ set.
void Label::layoutBMFont() {
    glyphs_.clear();
    const BMFontData& font = *bmFont_;
    // Must follow the same steps as the placing loop below, or wrapping and alignment would not
    // match what is drawn. Characters missing from the font are skipped without resetting prev, so
    // kerning applies between the neighbours that are shown.
    auto advanceOf = [&font](const std::string& s) {
        float x = 0;
        uint32_t prev = 0;
        for (uint32_t cp : decodeUtf8(s)) {
            const BMFontChar* c = font.find(cp);
            if (!c) continue;
            if (prev) x += font.kerning(prev, cp);
            x += c->xAdvance;
            prev = cp;
        }
        return x;
    };
    std::vector<std::string> lines =
        shownLines(boundedText(text_), dimensions_.width, maxLineWidth_, advanceOf);
    numLines_ = static_cast<int>(lines.size());

    std::vector<float> widths;
    float textW = 0;
    for (const std::string& l : lines) {
        widths.push_back(advanceOf(l));
        textW = std::max(textW, widths.back());
    }
    float textH = font.lineHeight * static_cast<float>(numLines_);
    Size content(dimensions_.width > 0 ? dimensions_.width : textW,
                 dimensions_.height > 0 ? dimensions_.height : textH);
    setContentSize(content);
    // The y of the first line's upper edge, measured from the bottom. For a box height of 100 and
    // a text height of 40 it is 100 for TOP, 70 for CENTER and 40 for BOTTOM. Without a box height
    // the content is as high as the text and the three agree.
    float top = content.height;
    if (dimensions_.height > 0) {
        if (vAlignment_ == TextVAlignment::CENTER)
            top = (content.height + textH) / 2;
        else if (vAlignment_ == TextVAlignment::BOTTOM)
            top = textH;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        float x = alignShift(hAlignment_, content.width - widths[i]);
        float lineTop = top - font.lineHeight * static_cast<float>(i);
        uint32_t prev = 0;
        for (uint32_t cp : decodeUtf8(lines[i])) {
            const BMFontChar* c = font.find(cp);
            if (!c) continue;
            if (prev) x += font.kerning(prev, cp);
            // A character with an empty rectangle, such as a space, adds no glyph but still moves
            // x by its advance below.
            if (c->rect.size.width > 0 && c->rect.size.height > 0) {
                Glyph g;
                g.src = c->rect;
                // yOffset counts down from the top of the line, while pos is the glyph's lower
                // left corner. With lineTop 70, yOffset 5 and height 20, y is 45 and the glyph
                // reaches up to 65.
                g.pos = Vec2(x + c->xOffset, lineTop - c->yOffset - c->rect.size.height) + imageOffset_;
                g.page = c->page;
                glyphs_.push_back(g);
            }
            x += c->xAdvance;
            prev = cp;
        }
    }
}

void Label::draw(Renderer& renderer, const AffineTransform& transform) {
    Color3B c = getDisplayedColor();
    // Node opacity and text alpha multiply: 128 and 128 give 16384 / 255 = 64. At 0 nothing is
    // sent to the renderer.
    Color4B color(c, static_cast<uint8_t>(getDisplayedOpacity() * textColor_.a / 255));
    if (color.a == 0) return;
    if (bmFont_) {
        // Bitmap glyphs are tinted by the node colour and the text colour together. The TrueType
        // texture already contains the text colour, so below it gets only the node colour.
        color.r = static_cast<uint8_t>(c.r * textColor_.r / 255);
        color.g = static_cast<uint8_t>(c.g * textColor_.g / 255);
        color.b = static_cast<uint8_t>(c.b * textColor_.b / 255);
        for (const Glyph& g : glyphs_) {
            // A glyph whose page has no texture is skipped, which keeps the index within bmPages_.
            if (g.page < 0 || static_cast<size_t>(g.page) >= bmPages_.size()) continue;
            // The glyph position is in the label's own units, so it is combined with the node's
            // transform and follows its scale and rotation.
            AffineTransform at = AffineTransform(1, 0, 0, 1, g.pos.x, g.pos.y).concat(transform);
            renderer.drawTexture(bmPages_[static_cast<size_t>(g.page)], g.src, at, g.src.size, color);
        }
        return;
    }
    // Null when the text is empty, the font could not be opened or the surface could not be made.
    if (!textTexture_) return;
    Size size = textTexture_->getContentSize();
    AffineTransform at = AffineTransform(1, 0, 0, 1, textOffset_.x, textOffset_.y).concat(transform);
    renderer.drawTexture(textTexture_, Rect(0, 0, size.width, size.height), at, size, color);
}

}  // namespace engine
