#pragma once
// Text: TrueType (SDL2_ttf) or bitmap font (BMFont text format). Anchor at the centre; the content
// size is the text's box (the given dimensions when set, else the laid-out text).
//
// A label lays out and draws at most kMaxShownChars characters of its text (a longer one ends in
// "..."), and its rendered text is at most kMaxTextureSide pixels either way: a text from outside (a
// player name on a top list, a sign in a map) costs a bounded amount of memory however long it is.
// getString() keeps the whole text.
//
// Font names that are not a TrueType file themselves are looked up in "fonts/aliases.txt" in the
// resource root (lines NAME=FILE, FILE resolved through FileUtils). A font that resolves to nothing is
// reported missing once and replaced by a system font, so the text still shows.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

// One glyph of a bitmap font.
struct BMFontChar {
    uint32_t id = 0;
    Rect rect;  // in the page's pixels, origin top-left
    float xOffset = 0, yOffset = 0, xAdvance = 0;
    int page = 0;
};

// A parsed .fnt file (text format): the lines info, common, page, chars, char, kernings, kerning.
struct BMFontData {
    std::string face;
    float size = 0;
    float lineHeight = 0;
    float base = 0;
    std::vector<std::string> pages;  // page files, relative to the .fnt
    std::vector<BMFontChar> chars;
    struct Kerning {
        uint32_t first, second;
        float amount;
    };
    std::vector<Kerning> kernings;

    const BMFontChar* find(uint32_t id) const;
    float kerning(uint32_t first, uint32_t second) const;

    // Parses the text; false (with *error set) when it is not a BMFont text file.
    static bool parse(const std::string& text, BMFontData* out, std::string* error);
};

class Label : public Node {
public:
    static constexpr size_t kMaxShownChars = 500;
    static constexpr int kMaxTextureSide = 4096;

    static Label* create();
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size(),
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2());
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size(),
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);

    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }

    // The colour of the glyphs (multiplied by the node colour and opacity when drawn).
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return textColor_; }

    // Box of the text; zero width means no wrapping, zero height means as high as the text.
    void setDimensions(float width, float height);
    Size getDimensions() const { return dimensions_; }
    void setWidth(float width) { setDimensions(width, dimensions_.height); }
    void setHeight(float height) { setDimensions(dimensions_.width, height); }
    // Wrap width in units; 0 for none.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    void setAlignment(TextHAlignment hAlignment);
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, vAlignment_); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(hAlignment_, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
    TextVAlignment getVerticalAlignment() const { return vAlignment_; }

    float getTTFFontSize() const { return fontSize_; }
    const std::string& getFontName() const { return fontName_; }
    bool isBMFont() const { return bmFont_ != nullptr; }
    // Starts decoding a bitmap font's pages on the worker thread (a screen about to slide in).
    void decodeAhead();
    // The file the font resolved to (empty when the fallback font is used).
    const std::string& getResolvedFontPath() const { return resolvedFontPath_; }
    // Number of laid-out lines.
    int getStringNumLines() const { return numLines_; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    Label();
    ~Label() override;

private:
    struct Glyph {
        Rect src;
        Vec2 pos;  // bottom-left corner in content space
        int page;
    };
    bool initTTF(const std::string& fontFile, float fontSize);
    bool initBMFont(const std::string& fntFile);
    void relayout();
    void layoutTTF();
    void layoutBMFont();

    std::string text_;
    std::string fontName_;
    std::string resolvedFontPath_;
    float fontSize_ = 0;
    Size dimensions_;
    float maxLineWidth_ = 0;
    TextHAlignment hAlignment_ = TextHAlignment::LEFT;
    TextVAlignment vAlignment_ = TextVAlignment::TOP;
    Color4B textColor_ = Color4B::WHITE;
    int numLines_ = 0;

    // TrueType: the text is rendered into one texture.
    Texture2D* textTexture_ = nullptr;
    Vec2 textOffset_;
    // Bitmap font.
    std::shared_ptr<const BMFontData> bmFont_;
    std::vector<Texture2D*> bmPages_;
    std::vector<Glyph> glyphs_;
    Vec2 imageOffset_;
};

// "fonts/aliases.txt" entries; reloaded when the resource root changes.
std::string resolveFontFile(const std::string& fontName);

}  // namespace engine
