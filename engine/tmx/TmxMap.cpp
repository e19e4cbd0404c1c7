/*
 * Turns the XML of a TMX map into the plain data of a TmxMap and answers lookups by name and tile
 * number on it. parseTmxFile reads the file and hands its text to parseTmxString, which runs one
 * Loader. The loader reads the map's attributes and tile sets, sorts the sets, and only then walks
 * the layers, because tile numbers in layers and objects are checked against the sorted sets. The
 * first problem found throws a ParseError, which parseTmxString turns into the error text, so a
 * caller gets either a whole map or a message.
 */
#include "engine/tmx/TmxMap.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>

#include "engine/base/FileUtils.h"
#include "engine/tmx/TmxDecode.h"

namespace engine {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// ---------------------------------------------------------------------------------------------------
// Queries on the plain data

bool TmxTileset::containsGid(uint32_t tileNumber) const {
    // This early return keeps the unsigned subtraction below from wrapping round to a huge number.
    // With firstGid 5 and tileCount 4 the set owns the numbers 5 to 8, which are 0 to 3 locally.
    if (tileNumber < firstGid) return false;
    const uint32_t local = tileNumber - firstGid;
    if (!isImageCollection()) return local < uint32_t(tileCount);
    // The ids of an image collection may have gaps, so the tile count does not tell which ones
    // exist; a tile counts only if it has a picture.
    const auto it = tiles.find(int(local));
    return it != tiles.end() && !it->second.imagePath.empty();
}

const TmxTile* TmxTileset::tileForGid(uint32_t tileNumber) const {
    // Null does not mean that the number is invalid: a tile of a sheet has an entry only when the
    // file holds a tile element for it.
    if (tileNumber < firstGid) return nullptr;
    const auto it = tiles.find(int(tileNumber - firstGid));
    return it == tiles.end() ? nullptr : &it->second;
}

void TmxTileset::sourceRect(uint32_t tileNumber, int& x, int& y, int& width, int& height) const {
    // The number must not be below firstGid, because the subtraction is unsigned and not checked
    // here.
    const int local = int(tileNumber - firstGid);
    if (isImageCollection()) {
        const TmxTile* tile = tileForGid(tileNumber);
        // A tile of a collection covers its whole picture. A tile without an entry gives an empty
        // rectangle.
        x = y = 0;
        width = tile ? tile->imageWidth : 0;
        height = tile ? tile->imageHeight : 0;
        return;
    }
    // Keeps the remainder and the division below defined when columns is 0.
    const int perRow = std::max(columns, 1);
    // The margin counts once and the spacing once per step. With 16-pixel tiles, margin 1, spacing
    // 2 and 4 columns, local tile 6 is in column 2 of row 1, so x is 1 + 2 * 18 = 37 and y is 1 +
    // 18 = 19.
    x = margin + (local % perRow) * (tileWidth + spacing);
    y = margin + (local / perRow) * (tileHeight + spacing);
    width = tileWidth;
    height = tileHeight;
}

const TmxTileLayer* TmxMap::layer(const std::string& name) const {
    for (const TmxTileLayer& l : layers)
        if (l.name == name) return &l;
    return nullptr;
}

const TmxObjectGroup* TmxMap::objectGroup(const std::string& name) const {
    for (const TmxObjectGroup& g : objectGroups)
        if (g.name == name) return &g;
    return nullptr;
}

const TmxTileset* TmxMap::tilesetForGid(uint32_t tileNumber) const {
    // Number 0 marks an empty cell and has no owner.
    if (tileNumber == 0) return nullptr;
    // The owner is the tile set with the greatest firstGid not above the number; the number must also
    // fall inside it (a number in the gap after a tile set belongs to none).
    const TmxTileset* owner = nullptr;
    for (const TmxTileset& set : tilesets) {
        // Stopping early relies on the tile sets being in ascending order of firstGid, which
        // Loader::load sets up. With sets that start at 1 and 101, number 57 stops at the second
        // and leaves the first as owner.
        if (set.firstGid > tileNumber) break;
        owner = &set;
    }
    return owner && owner->containsGid(tileNumber) ? owner : nullptr;
}

const ValueMap* TmxMap::tileProperties(uint32_t tileNumber) const {
    // Null covers a number without a tile set, a tile without an entry and an entry without
    // properties. Otherwise the pointer leads into this map's own data and must not outlive it.
    const TmxTileset* set = tilesetForGid(tileNumber);
    if (!set) return nullptr;
    const TmxTile* tile = set->tileForGid(tileNumber);
    return tile && !tile->properties.empty() ? &tile->properties : nullptr;
}

ValueMap tmxObjectValues(const TmxObject& object) {
    ValueMap values = object.properties;
    values["name"] = Value(object.name);
    // An object without a type (class) of its own keeps a custom property of that name: maps made
    // with either habit give their birds a type.
    if (!object.type.empty() || values.find("type") == values.end()) values["type"] = Value(object.type);
    values["x"] = Value(object.x);
    values["y"] = Value(object.y);
    values["width"] = Value(object.width);
    values["height"] = Value(object.height);
    values["id"] = Value(object.id);
    // Text holds the full 32-bit number with its flag bits. An object that is no tile gets no such
    // key, unless a custom property supplied one.
    if (object.gid != 0) values["gid"] = Value(std::to_string(object.gid));
    return values;
}

// ---------------------------------------------------------------------------------------------------
// The loader

namespace {

// Carries a finished message from Loader::fail through any depth of reading up to parseTmxString,
// where it is caught.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // Only a regular file counts, also when reached through a symbolic link, since stat follows
    // links.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Nothing at all under the name (a FIFO, a device or a folder is there, only not readable as a file).
bool isMissing(const std::string& path) {
    struct stat st {};
    // Other failures of stat, such as a folder that may not be entered, do not count as missing,
    // so the caller reports the reason of the failed read instead.
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Folds "." and ".." so that two names of the same file compare equal.
std::string normalisePath(const std::string& path) {
    // Works on the text alone and never looks at the disk. For example, "maps/../tiles/./a.png"
    // becomes "tiles/a.png", and a path that folds away to nothing becomes ".".
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." removes the folder before it. With none left to remove, a relative path keeps
            // it, so "../../a" stays as it is, while an absolute path drops it, so "/../a" becomes
            // "/a".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // Steps over the slash. After the last part this goes beyond the size and ends the loop;
        // empty parts from double or trailing slashes were dropped above.
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) result += (i ? "/" : "") + parts[i];
    return result.empty() ? "." : result;
}

std::string resolve(const std::string& folder, const std::string& name) {
    // An absolute name ignores the folder. Both ways end in normalisePath because templates are
    // cached, and template tile sets matched, by comparing the resulting text.
    if (FileUtils::isAbsolutePath(name)) return normalisePath(name);
    return normalisePath(FileUtils::joinPath(folder, name));
}

// Strict number readers: the whole attribute must be the number.
bool parseInt64(const char* text, int64_t& value) {
    // The value is written only on success. Spaces around the number are allowed, so "12 " gives
    // 12, but "12px" and "1.5" fail because characters remain after the digits.
    if (!text) return false;
    while (*text == ' ') ++text;
    if (!*text) return false;
    // strtoll reports a number too large for it through errno and does not clear an older error,
    // so errno has to be reset first.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    value = v;
    return true;
}

// Follows the same rule as parseInt64: the number may be followed by spaces only. The finite check
// refuses "inf" and "nan" as well as numbers too large for a float, which strtof returns as
// infinity.
bool parseFloat(const char* text, float& value) {
    if (!text) return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    while (end && *end == ' ') ++end;
    if (end == text || (end && *end) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Reads one map and is then used up: load() moves map_ out, and the counters are not reset. The
// reading methods append to map_ as they go and leave through fail() at the first problem, so a
// partly filled map_ never reaches the caller.
class Loader {
public:
    explicit Loader(std::string fileName) : fileName_(std::move(fileName)) {}

    TmxMap load(const std::string& xml, const std::string& baseFolder);

private:
    // Gives "file: where: what" and leaves out the middle part when where is empty, as it is for
    // problems of the map element itself. Since it never returns, code after a failed check can
    // rely on the checked value.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw ParseError(fileName_ + ": " + (where.empty() ? "" : where + ": ") + what);
    }

    int intAttribute(const XMLElement* e, const char* name, int fallback, const std::string& where, int low,
                     int high) const;
    int requiredInt(const XMLElement* e, const char* name, const std::string& where, int low, int high) const;
    float floatAttribute(const XMLElement* e, const char* name, float fallback,
                         const std::string& where) const;
    static std::string text(const XMLElement* e, const char* name) {
        const char* v = e->Attribute(name);
        return v ? v : "";
    }

    void readProperties(const XMLElement* owner, ValueMap& into) const;
    void readTilesetElement(const XMLElement* e, const std::string& folder, const std::string& where,
                            TmxTileset& set) const;
    void readTileset(const XMLElement* e, const std::string& folder);
    void readLayers(const XMLElement* parent, const std::string& folder, bool parentVisible,
                    float parentOpacity);
    void readTileLayer(const XMLElement* e, bool parentVisible, float parentOpacity);
    void readObjectGroup(const XMLElement* e, const std::string& folder, bool parentVisible,
                         float parentOpacity);
    void readObject(const XMLElement* e, const std::string& folder, const std::string& where,
                    TmxObject& object);
    std::vector<uint32_t> readLayerData(const XMLElement* data, int width, int height,
                                        const std::string& where) const;
    void checkGids(const TmxTileLayer& layer) const;

    // A parsed template file, kept for as long as the loader. The object element points into the
    // document, so the two must stay together; holding the document by pointer keeps that element
    // in place when the struct is moved into templates_.
    struct Template {
        const XMLElement* object = nullptr;
        std::unique_ptr<XMLDocument> document;
        std::string folder;
        // The template's own tile set, to map its gid onto the map's numbering.
        uint32_t firstGid = 0;
        std::string tilesetSource;
    };
    const Template& loadTemplate(const std::string& path, const std::string& where);

    std::string fileName_;
    // Layers and objects are checked against map_.tilesets while they are read, so the sets must
    // be complete and sorted by then.
    TmxMap map_;
    // One count for tile layers, object groups and image layers alike, also inside groups, so that
    // the numbers follow the order of the file.
    int nextDrawOrder_ = 0;
    // Sum over the tile layers read so far, for the limit on the whole map.
    int64_t totalTiles_ = 0;
    // Keyed by resolved path. A std::map does not move its entries on insertion, so references
    // returned by loadTemplate stay valid when more templates are added.
    std::map<std::string, Template> templates_;
};

int Loader::intAttribute(const XMLElement* e, const char* name, int fallback, const std::string& where,
                         int low, int high) const {
    const char* raw = e->Attribute(name);
    // The fallback is not held against the range. The tile count uses this: its fallback of -1
    // lies below the lowest accepted value and so can only mean that the attribute was left out.
    if (!raw) return fallback;
    int64_t v = 0;
    if (!parseInt64(raw, v))
        fail(where, std::string("attribute ") + name + "=" + quoted(raw) + " is not a whole number");
    // Compared as 64-bit numbers, so a value too large for an int is reported here instead of
    // being cut by the cast below.
    if (v < low || v > high)
        fail(where, std::string("attribute ") + name + "=" + quoted(raw) + " is out of range (" +
                        std::to_string(low) + " to " + std::to_string(high) + ")");
    return int(v);
}

int Loader::requiredInt(const XMLElement* e, const char* name, const std::string& where, int low,
                        int high) const {
    if (!e->Attribute(name)) fail(where, std::string("attribute ") + name + " is missing");
    // The fallback of 0 is never used, as the attribute was just found to exist.
    return intAttribute(e, name, 0, where, low, high);
}

float Loader::floatAttribute(const XMLElement* e, const char* name, float fallback,
                             const std::string& where) const {
    const char* raw = e->Attribute(name);
    // As with whole numbers, only a missing attribute gives the fallback; an empty or malformed
    // one is an error.
    if (!raw) return fallback;
    float v = 0;
    if (!parseFloat(raw, v))
        fail(where, std::string("attribute ") + name + "=" + quoted(raw) + " is not a number");
    return v;
}

// Adds to the map it is given, and a later property replaces an earlier one of the same name.
// readObject builds on this when it reads the template's properties first and the object's own
// after them.
void Loader::readProperties(const XMLElement* owner, ValueMap& into) const {
    for (const XMLElement* list = owner->FirstChildElement("properties"); list;
         list = list->NextSiblingElement("properties")) {
        for (const XMLElement* p = list->FirstChildElement("property"); p;
             p = p->NextSiblingElement("property")) {
            const char* name = p->Attribute("name");
            if (!name) continue;
            // Properties of a custom class hold nested properties, not a value; the game uses none.
            if (text(p, "type") == "class") continue;
            const char* value = p->Attribute("value");
            // Multi-line text properties keep their value as the element's text.
            if (!value) value = p->GetText();
            // A property with neither attribute nor text is stored as empty text, not skipped, so
            // a lookup can still find its name.
            into[name] = Value(value ? value : "");
        }
    }
}

// Fills everything about a set except firstGid and sourcePath, which come from the map's own
// element. The folder must be that of the file holding this element, because image names are
// relative to it.
void Loader::readTilesetElement(const XMLElement* e, const std::string& folder, const std::string& where,
                                TmxTileset& set) const {
    set.name = text(e, "name");
    set.tileWidth = requiredInt(e, "tilewidth", where, 1, kTmxMaxDimension);
    set.tileHeight = requiredInt(e, "tileheight", where, 1, kTmxMaxDimension);
    set.spacing = intAttribute(e, "spacing", 0, where, 0, kTmxMaxDimension);
    set.margin = intAttribute(e, "margin", 0, where, 0, kTmxMaxDimension);
    set.columns = intAttribute(e, "columns", 0, where, 0, kTmxMaxDimension);
    // Here -1 means "not given", as 0 does for the columns above; both are worked out further down
    // once the image size is known.
    set.tileCount = intAttribute(e, "tilecount", -1, where, 0, int(kTmxMaxTilesPerMap));
    if (const XMLElement* offset = e->FirstChildElement("tileoffset")) {
        set.tileOffsetX = intAttribute(offset, "x", 0, where, -kTmxMaxDimension, kTmxMaxDimension);
        set.tileOffsetY = intAttribute(offset, "y", 0, where, -kTmxMaxDimension, kTmxMaxDimension);
    }

    // Used for the sheet and for the pictures of single tiles. The file must exist even if the map
    // gives its size, so a missing picture is reported at load time.
    auto readImage = [&](const XMLElement* image, std::string& path, int& width, int& height) {
        const char* source = image->Attribute("source");
        if (!source || !*source)
            fail(where, "an image has no source file (embedded image data is not supported)");
        path = resolve(folder, source);
        if (!fileExists(path))
            fail(where, "image " + quoted(source) + " not found (looked for " + path + ")");
        width = intAttribute(image, "width", 0, where, 0, kTmxMaxDimension);
        height = intAttribute(image, "height", 0, where, 0, kTmxMaxDimension);
        // If either side is missing, both are taken from the PNG header, which replaces a side
        // that was given.
        if (width == 0 || height == 0) {
            // A sheet whose file leaves the size out takes it from the picture's header.
            const auto size = FileUtils::pngSize(path);
            if (!size || size->first > kTmxMaxDimension || size->second > kTmxMaxDimension)
                fail(where, "image " + quoted(source) + " gives no size and is not a readable PNG");
            std::tie(width, height) = *size;
        }
    };

    if (const XMLElement* image = e->FirstChildElement("image"))
        readImage(image, set.imagePath, set.imageWidth, set.imageHeight);

    // The sheet's image has been read by now, so isImageCollection() below already gives the final
    // answer for this set.
    for (const XMLElement* t = e->FirstChildElement("tile"); t; t = t->NextSiblingElement("tile")) {
        TmxTile tile;
        tile.id = requiredInt(t, "id", where + ": tile", 0, int(kTmxMaxTilesPerMap));
        const std::string tileWhere = where + ": tile " + std::to_string(tile.id);
        readProperties(t, tile.properties);
        if (const XMLElement* image = t->FirstChildElement("image")) {
            if (!set.isImageCollection()) fail(tileWhere, "has its own image in a tile set with one sheet");
            readImage(image, tile.imagePath, tile.imageWidth, tile.imageHeight);
        }
        if (!set.tiles.emplace(tile.id, std::move(tile)).second) fail(tileWhere, "is defined twice");
    }

    if (!set.isImageCollection()) {
        // The last tile of a row needs no spacing after it, so one spacing is added before
        // dividing. Four 16-pixel tiles with margin 1 and spacing 2 need 72 pixels: (72 - 2 + 2) /
        // 18 = 4. At 71 pixels only 3 fit.
        const int usableWidth = set.imageWidth - 2 * set.margin + set.spacing;
        const int usableHeight = set.imageHeight - 2 * set.margin + set.spacing;
        // An image smaller than its margins gives a negative width, which becomes 0 columns and is
        // refused below.
        const int fitColumns = std::max(0, usableWidth / (set.tileWidth + set.spacing));
        const int fitRows = std::max(0, usableHeight / (set.tileHeight + set.spacing));
        // Columns come before the tile count, which is worked out from them. A file that gives 3
        // columns for a sheet with room for 4 gets 3 tiles per row.
        if (set.columns == 0) set.columns = fitColumns;
        if (set.tileCount < 0) set.tileCount = set.columns * fitRows;
        if (set.columns == 0 || set.tileCount == 0) fail(where, "its image holds no whole tile");
        // Tiles past the picture would be cut from outside it.
        if (set.columns > fitColumns || set.tileCount > set.columns * fitRows)
            fail(where, std::to_string(set.tileCount) + " tiles in " + std::to_string(set.columns) +
                            " columns do not fit its " + std::to_string(set.imageWidth) + " x " +
                            std::to_string(set.imageHeight) + " image");
        // An entry past the count could never be reached through containsGid, so it is treated as
        // an error in the file.
        for (const auto& entry : set.tiles)
            if (entry.first >= set.tileCount)
                fail(where + ": tile " + std::to_string(entry.first),
                     "lies beyond the tile count " + std::to_string(set.tileCount));
    } else {
        set.columns = 0;
        // This is the number of tiles, not the highest id plus one: ids 0 and 7 give a count of 2.
        // Lookups in a collection therefore go by id.
        if (set.tileCount < 0) set.tileCount = int(set.tiles.size());
    }
}

// A set is either written in the map or kept in a file of its own that the map names. In both
// cases firstgid comes from the map, because it is the map that numbers the tiles.
void Loader::readTileset(const XMLElement* e, const std::string& folder) {
    TmxTileset set;
    const std::string provisional = "tile set " + quoted(text(e, "name"));
    set.firstGid = uint32_t(requiredInt(e, "firstgid", provisional, 1, int(tmxTileNumber(0xffffffffu))));
    if (const char* source = e->Attribute("source")) {
        set.sourcePath = resolve(folder, source);
        // The name of an external set is inside its file, so messages use the file name until that
        // has been read.
        const std::string where = "tile set " + quoted(source);
        std::string why;
        const auto bytes = FileUtils::readWholeFile(set.sourcePath, &why, kMaxTmxFileBytes);
        if (!bytes && isMissing(set.sourcePath))
            fail(where, "file not found (looked for " + set.sourcePath + ")");
        if (!bytes) fail(where, set.sourcePath + " cannot be read: " + why);
        XMLDocument tsx;
        if (tsx.Parse(bytes->data(), bytes->size()) != tinyxml2::XML_SUCCESS)
            fail(where, std::string("is not valid XML (") + tsx.ErrorStr() + ")");
        const XMLElement* root = tsx.RootElement();
        if (!root || std::strcmp(root->Name(), "tileset") != 0) fail(where, "has no <tileset> element");
        // Images of an external set are relative to its own folder, not to the map's.
        readTilesetElement(root, FileUtils::directoryOf(set.sourcePath), where, set);
    } else {
        readTilesetElement(e, folder, provisional, set);
    }
    // Two sets with the same first number would leave the owner of a tile number open. The sets
    // are not sorted yet, so all of them are compared.
    for (const TmxTileset& other : map_.tilesets)
        if (other.firstGid == set.firstGid)
            fail("tile set " + quoted(set.name),
                 "firstgid " + std::to_string(set.firstGid) + " is used twice");
    // Appended in file order; load() sorts them once all have been read.
    map_.tilesets.push_back(std::move(set));
}

// Returns exactly width * height numbers in the order of the file, with their flag bits, or fails.
// The data may be tile elements, CSV text or base64 text with optional compression, and each
// branch checks the count itself.
std::vector<uint32_t> Loader::readLayerData(const XMLElement* data, int width, int height,
                                            const std::string& where) const {
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint32_t> gids;
    if (data->FirstChildElement("chunk")) fail(where, "holds chunks (infinite maps are not supported)");
    const std::string encoding = text(data, "encoding");
    const std::string compression = text(data, "compression");
    const char* body = data->GetText();
    const size_t bodyLength = body ? std::strlen(body) : 0;

    if (encoding.empty()) {
        if (!compression.empty()) fail(where, "compression " + quoted(compression) + " without an encoding");
        gids.reserve(count);
        for (const XMLElement* t = data->FirstChildElement("tile"); t; t = t->NextSiblingElement("tile")) {
            // Checked before adding, so surplus elements cannot make the list grow past the
            // layer's size.
            if (gids.size() == count)
                fail(where, "has more <tile> elements than its " + std::to_string(count) + " tiles");
            int64_t gid = 0;
            const char* raw = t->Attribute("gid");
            // A tile element without a gid is an empty cell and keeps the 0 set above.
            if (raw && (!parseInt64(raw, gid) || gid < 0 || gid > int64_t(0xffffffffu)))
                fail(where, "tile gid " + quoted(raw) + " is not a tile number");
            gids.push_back(uint32_t(gid));
        }
        if (gids.size() != count)
            fail(where, "has " + std::to_string(gids.size()) + " <tile> elements for its " +
                            std::to_string(count) + " tiles");
        return gids;
    }

    if (encoding == "csv") {
        if (!compression.empty()) fail(where, "compression " + quoted(compression) + " with CSV data");
        gids.reserve(count);
        size_t i = 0;
        size_t numbers = 0;
        // Each round reads one number and the comma after it. A comma after the last number is
        // accepted, because the loop then ends; "1,,2" fails at the second comma and "1 2" fails
        // for want of one.
        while (i < bodyLength) {
            while (i < bodyLength && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
            if (i == bodyLength) break;
            if (!std::isdigit(static_cast<unsigned char>(body[i])))
                fail(where, "CSV data has " + quoted(std::string(1, body[i])) +
                                " where a tile number belongs (after " + std::to_string(numbers) +
                                " numbers)");
            uint64_t value = 0;
            while (i < bodyLength && std::isdigit(static_cast<unsigned char>(body[i]))) {
                value = value * 10 + uint64_t(body[i] - '0');
                // Checked after each digit, so the 64-bit value stays far from overflowing however
                // long the number is.
                if (value > 0xffffffffull) fail(where, "CSV tile number is larger than 32 bits");
                ++i;
            }
            ++numbers;
            if (numbers > count)
                fail(where, "CSV data has more than its " + std::to_string(count) + " tiles");
            gids.push_back(uint32_t(value));
            while (i < bodyLength && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
            if (i < bodyLength) {
                if (body[i] != ',')
                    fail(where, "CSV data has " + quoted(std::string(1, body[i])) + " where a comma belongs");
                ++i;
            }
        }
        // Empty data ends up here too, with 0 numbers.
        if (numbers != count)
            fail(where, "CSV data is short: " + std::to_string(numbers) + " tile numbers for " +
                            std::to_string(width) + " x " + std::to_string(height) + " tiles");
        return gids;
    }

    if (encoding != "base64") fail(where, "unknown encoding " + quoted(encoding));
    tmx::Compression kind = tmx::Compression::None;
    if (compression == "zlib")
        kind = tmx::Compression::Zlib;
    else if (compression == "gzip")
        kind = tmx::Compression::Gzip;
    else if (compression == "zstd")
        kind = tmx::Compression::Zstd;
    else if (!compression.empty())
        fail(where, "unknown compression " + quoted(compression));

    std::string packed;
    std::string problem = tmx::decodeBase64(body ? body : "", bodyLength, packed);
    if (!problem.empty()) fail(where, problem);
    std::string bytes;
    // Each tile takes 4 bytes, so a layer of 10 x 5 tiles must unpack to exactly 200. The loop
    // below depends on that size.
    problem = tmx::decompress(kind, packed, count * 4, bytes);
    if (!problem.empty()) fail(where, problem);
    gids.resize(count);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The lowest byte comes first, whatever the byte order of the machine: the bytes 2, 1, 0, 0
    // give 2 + 256 = 258.
    for (size_t k = 0; k < count; ++k, p += 4)
        gids[k] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return gids;
}

void Loader::checkGids(const TmxTileLayer& layer) const {
    for (size_t k = 0; k < layer.gids.size(); ++k) {
        // The flag bits are taken off before the lookup, as they are not part of the tile's
        // number; 0 is an empty cell and needs no set.
        const uint32_t number = tmxTileNumber(layer.gids[k]);
        if (number != 0 && !map_.tilesetForGid(number)) {
            // The position is worked out from the index: in a layer 10 wide, index 23 is column 3,
            // row 2.
            fail("layer " + quoted(layer.name), "tile number " + std::to_string(number) + " at column " +
                                                    std::to_string(k % size_t(layer.width)) + ", row " +
                                                    std::to_string(k / size_t(layer.width)) +
                                                    " belongs to no tile set");
        }
    }
}

// Checks the size of the layer, on its own and as part of the whole map, before readLayerData
// reserves memory for it.
void Loader::readTileLayer(const XMLElement* e, bool parentVisible, float parentOpacity) {
    TmxTileLayer layer;
    layer.name = text(e, "name");
    const std::string where = "layer " + quoted(layer.name);
    layer.width = intAttribute(e, "width", map_.width, where, 1, kTmxMaxDimension);
    layer.height = intAttribute(e, "height", map_.height, where, 1, kTmxMaxDimension);
    // Multiplied as 64-bit numbers so that two large sides cannot overflow before the limit is
    // applied.
    const int64_t tiles = int64_t(layer.width) * layer.height;
    if (tiles > kTmxMaxTilesPerLayer)
        fail(where, std::to_string(layer.width) + " x " + std::to_string(layer.height) +
                        " tiles is more than " + std::to_string(kTmxMaxTilesPerLayer) + " per layer");
    totalTiles_ += tiles;
    if (totalTiles_ > kTmxMaxTilesPerMap)
        fail(where,
             "the map's layers hold more than " + std::to_string(kTmxMaxTilesPerMap) + " tiles in all");
    // A layer shows only if every group around it does too.
    layer.visible = parentVisible && intAttribute(e, "visible", 1, where, 0, 1) == 1;
    // Opacities multiply on the way down: a layer at 0.5 in a group at 0.5 is drawn at 0.25.
    layer.opacity = parentOpacity * floatAttribute(e, "opacity", 1.0f, where);
    layer.offsetX = floatAttribute(e, "offsetx", 0.0f, where);
    layer.offsetY = floatAttribute(e, "offsety", 0.0f, where);
    layer.drawOrder = nextDrawOrder_++;
    readProperties(e, layer.properties);
    const XMLElement* data = e->FirstChildElement("data");
    if (!data) fail(where, "has no <data>");
    layer.gids = readLayerData(data, layer.width, layer.height, where);
    // Done after reading, once for all encodings, so no layer with an unowned tile number enters
    // the map.
    checkGids(layer);
    map_.layers.push_back(std::move(layer));
}

// Reads each template file once and returns the stored copy from then on. A failure ends the whole
// load, so only complete templates are ever stored.
const Loader::Template& Loader::loadTemplate(const std::string& path, const std::string& where) {
    const auto found = templates_.find(path);
    if (found != templates_.end()) return found->second;
    Template tpl;
    tpl.folder = FileUtils::directoryOf(path);
    const auto bytes = FileUtils::readWholeFile(path);
    if (!fileExists(path) || !bytes) fail(where, "template not found (looked for " + path + ")");
    tpl.document = std::make_unique<XMLDocument>();
    if (tpl.document->Parse(bytes->data(), bytes->size()) != tinyxml2::XML_SUCCESS)
        fail(where, "template " + path + " is not valid XML (" + tpl.document->ErrorStr() + ")");
    const XMLElement* root = tpl.document->RootElement();
    if (!root || std::strcmp(root->Name(), "template") != 0)
        fail(where, "template " + path + " has no <template>");
    tpl.object = root->FirstChildElement("object");
    if (!tpl.object) fail(where, "template " + path + " has no object");
    // A template without a tile set keeps firstGid at 0, which readObject takes to mean that its
    // gid cannot be mapped.
    if (const XMLElement* ts = root->FirstChildElement("tileset")) {
        tpl.firstGid = uint32_t(requiredInt(ts, "firstgid", where, 1, int(tmxTileNumber(0xffffffffu))));
        const char* source = ts->Attribute("source");
        if (!source)
            fail(where, "template " + path + " embeds its tile set (only .tsx tile sets are supported)");
        // Resolved the same way as the source of a map's tile set, since readObject compares the
        // two texts.
        tpl.tilesetSource = resolve(tpl.folder, source);
    }
    // Moving the struct leaves its object pointer valid, because the document itself stays where
    // it is on the heap.
    return templates_.emplace(path, std::move(tpl)).first->second;
}

// Fills one object in place. The order matters: the shape needs the gid, and the final y needs
// both the shape and the height.
void Loader::readObject(const XMLElement* e, const std::string& folder, const std::string& where,
                        TmxObject& object) {
    // A template gives defaults; the object's own attributes and properties override them.
    const XMLElement* base = nullptr;
    const Template* tpl = nullptr;
    if (const char* templateName = e->Attribute("template")) {
        tpl = &loadTemplate(resolve(folder, templateName), where);
        base = tpl->object;
    }
    // Returns the element that carries the attribute, the object before its template, or null if
    // neither has it. Reading from that element keeps an attribute that the object sets to empty
    // text from falling back to the template.
    auto attr = [&](const char* name) -> const XMLElement* {
        if (e->Attribute(name)) return e;
        if (base && base->Attribute(name)) return base;
        return nullptr;
    };
    auto child = [&](const char* name) -> const XMLElement* {
        if (const XMLElement* c = e->FirstChildElement(name)) return c;
        return base ? base->FirstChildElement(name) : nullptr;
    };

    // Read from the object alone; an id in the template is not taken over.
    object.id = intAttribute(e, "id", 0, where, 0, 0x7fffffff);
    if (const XMLElement* a = attr("name")) object.name = text(a, "name");
    if (const XMLElement* a = attr("type"))
        object.type = text(a, "type");
    else if (const XMLElement* c = attr("class"))
        object.type = text(c, "class");
    // Messages name the object, or give its id when the name is empty, so this has to wait until
    // both have been read.
    const std::string objectWhere =
        where + ": object " + (object.name.empty() ? std::to_string(object.id) : quoted(object.name));
    float tiledX = 0, tiledY = 0;
    if (const XMLElement* a = attr("x")) tiledX = floatAttribute(a, "x", 0, objectWhere);
    if (const XMLElement* a = attr("y")) tiledY = floatAttribute(a, "y", 0, objectWhere);
    if (const XMLElement* a = attr("width")) object.width = floatAttribute(a, "width", 0, objectWhere);
    if (const XMLElement* a = attr("height")) object.height = floatAttribute(a, "height", 0, objectWhere);
    if (const XMLElement* a = attr("rotation"))
        object.rotation = floatAttribute(a, "rotation", 0, objectWhere);
    if (const XMLElement* a = attr("visible"))
        object.visible = intAttribute(a, "visible", 1, objectWhere, 0, 1) == 1;

    if (e->Attribute("gid") || (base && base->Attribute("gid"))) {
        const XMLElement* a = e->Attribute("gid") ? e : base;
        int64_t gid = 0;
        if (!parseInt64(a->Attribute("gid"), gid) || gid < 0 || gid > int64_t(0xffffffffu))
            fail(objectWhere, "gid " + quoted(a->Attribute("gid")) + " is not a tile number");
        object.gid = uint32_t(gid);
        // Only a gid taken from the template needs mapping; one on the object itself already uses
        // the map's numbers.
        if (a == base && tmxTileNumber(object.gid) != 0) {
            // The template numbers its tiles in its own tile set; find that set in the map.
            const TmxTileset* target = nullptr;
            // Sets written directly in the map have no source path and cannot match. If the map
            // uses the same file more than once, the last one is taken.
            for (const TmxTileset& set : map_.tilesets)
                if (!set.sourcePath.empty() && set.sourcePath == tpl->tilesetSource) target = &set;
            if (!target || tpl->firstGid == 0 || tmxTileNumber(object.gid) < tpl->firstGid)
                fail(objectWhere,
                     "its template's tile set " + quoted(tpl->tilesetSource) + " is not used by the map");
            // The number moves from the template's range to the map's, and the flags are put back.
            // With a template firstgid of 1 and a map firstGid of 101, gid 5 becomes 5 - 1 + 101 =
            // 105.
            object.gid =
                tmxFlags(object.gid) | (tmxTileNumber(object.gid) - tpl->firstGid + target->firstGid);
        }
        // Checks the object's own gid and a mapped one alike.
        if (tmxTileNumber(object.gid) != 0 && !map_.tilesetForGid(tmxTileNumber(object.gid)))
            fail(objectWhere,
                 "tile number " + std::to_string(tmxTileNumber(object.gid)) + " belongs to no tile set");
    }

    // Reads pairs such as "0,0 10,5". Points are relative to the object's position, and y is
    // negated because it grows downwards in the file but upwards here, so that text gives (0, 0)
    // and (10, -5).
    auto readPoints = [&](const XMLElement* shape) {
        const char* raw = shape->Attribute("points");
        if (!raw) fail(objectWhere, "has a shape without points");
        const char* p = raw;
        while (*p) {
            while (*p == ' ') ++p;
            if (!*p) break;
            char* end = nullptr;
            const float px = std::strtof(p, &end);
            // The comma must follow the first number directly; this is also where text that is no
            // number ends up.
            if (end == p || *end != ',') fail(objectWhere, "has malformed points " + quoted(raw));
            p = end + 1;
            const float py = std::strtof(p, &end);
            if (end == p || !std::isfinite(px) || !std::isfinite(py))
                fail(objectWhere, "has malformed points " + quoted(raw));
            p = end;
            object.points.emplace_back(px, -py);
        }
    };
    // The gid is asked first, so an object with one is a tile whatever child elements it has. An
    // object with none of these keeps the shape that TmxObject starts with.
    if (object.gid != 0)
        object.shape = TmxObjectShape::Tile;
    else if (child("ellipse"))
        object.shape = TmxObjectShape::Ellipse;
    else if (child("point"))
        object.shape = TmxObjectShape::Point;
    else if (const XMLElement* s = child("polygon"))
        object.shape = TmxObjectShape::Polygon, readPoints(s);
    else if (const XMLElement* s = child("polyline"))
        object.shape = TmxObjectShape::Polyline, readPoints(s);
    else if (child("text"))
        object.shape = TmxObjectShape::Text;

    object.x = tiledX;
    const bool yIsBottom = object.shape == TmxObjectShape::Tile || object.shape == TmxObjectShape::Point ||
                           object.shape == TmxObjectShape::Polygon ||
                           object.shape == TmxObjectShape::Polyline;
    // The file measures y down from the top of the map. In a map 320 pixels high, a rectangle at y
    // 32 with height 64 has its bottom edge at 96, so y becomes 224. For tiles, points and the two
    // line shapes the file's y is used directly, so 32 becomes 288.
    object.y = float(map_.pixelHeight()) - (yIsBottom ? tiledY : tiledY + object.height);

    // The template's properties go in first so that the object's own replace those of the same
    // name.
    if (base) readProperties(base, object.properties);
    readProperties(e, object.properties);
}

void Loader::readObjectGroup(const XMLElement* e, const std::string& folder, bool parentVisible,
                             float parentOpacity) {
    TmxObjectGroup group;
    group.name = text(e, "name");
    const std::string where = "object group " + quoted(group.name);
    group.visible = parentVisible && intAttribute(e, "visible", 1, where, 0, 1) == 1;
    group.opacity = parentOpacity * floatAttribute(e, "opacity", 1.0f, where);
    // Object groups take a number from the same count as tile layers, so the two can be put in
    // order against each other.
    group.drawOrder = nextDrawOrder_++;
    readProperties(e, group.properties);
    for (const XMLElement* o = e->FirstChildElement("object"); o; o = o->NextSiblingElement("object")) {
        // The object is added first and then filled where it stands, so nothing has to be copied.
        group.objects.emplace_back();
        readObject(o, folder, where, group.objects.back());
    }
    map_.objectGroups.push_back(std::move(group));
}

void Loader::readLayers(const XMLElement* parent, const std::string& folder, bool parentVisible,
                        float parentOpacity) {
    // Goes through the children in file order, whatever their kind, because that order sets the
    // drawing order. Elements of other kinds, such as tile sets and properties, are passed over.
    for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* kind = e->Name();
        if (std::strcmp(kind, "layer") == 0) {
            readTileLayer(e, parentVisible, parentOpacity);
        } else if (std::strcmp(kind, "objectgroup") == 0) {
            readObjectGroup(e, folder, parentVisible, parentOpacity);
        } else if (std::strcmp(kind, "group") == 0) {
            // Layers of a group are read as if they stood in the map, in the same drawing order.
            const std::string where = "group " + quoted(text(e, "name"));
            const bool visible = parentVisible && intAttribute(e, "visible", 1, where, 0, 1) == 1;
            // The group itself is not stored and takes no number; only its visibility and opacity
            // are handed down to its layers.
            readLayers(e, folder, visible, parentOpacity * floatAttribute(e, "opacity", 1.0f, where));
        } else if (std::strcmp(kind, "imagelayer") == 0) {
            ++nextDrawOrder_;  // not drawn by the game; keeps the order of the others
        }
    }
}

// Checks the map's own attributes before anything else, as layers take their default size from
// them and objects need the pixel height to turn y around.
TmxMap Loader::load(const std::string& xml, const std::string& baseFolder) {
    XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        fail("", std::string("not a valid XML file (") + doc.ErrorStr() + ")");
    const XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "map") != 0) fail("", "has no <map> element");

    map_.path = fileName_;
    map_.orientation = root->Attribute("orientation") ? text(root, "orientation") : "orthogonal";
    if (map_.orientation != "orthogonal")
        fail("", "orientation " + quoted(map_.orientation) + " is not supported (orthogonal maps only)");
    if (intAttribute(root, "infinite", 0, "", 0, 1) == 1) fail("", "infinite maps are not supported");
    map_.width = requiredInt(root, "width", "", 1, kTmxMaxDimension);
    map_.height = requiredInt(root, "height", "", 1, kTmxMaxDimension);
    map_.tileWidth = requiredInt(root, "tilewidth", "", 1, kTmxMaxDimension);
    map_.tileHeight = requiredInt(root, "tileheight", "", 1, kTmxMaxDimension);
    if (int64_t(map_.width) * map_.height > kTmxMaxTilesPerLayer)
        fail("", std::to_string(map_.width) + " x " + std::to_string(map_.height) + " tiles is more than " +
                     std::to_string(kTmxMaxTilesPerLayer));
    // Both products must fit an int, though each factor passed its own check; they are multiplied
    // as 64-bit numbers for that reason.
    if (int64_t(map_.width) * map_.tileWidth > 0x7fffffff ||
        int64_t(map_.height) * map_.tileHeight > 0x7fffffff)
        fail("", "the map is too large in pixels");
    readProperties(root, map_.properties);

    // Tile sets first, wherever they stand, so every layer can be checked against all of them.
    for (const XMLElement* e = root->FirstChildElement("tileset"); e; e = e->NextSiblingElement("tileset"))
        readTileset(e, baseFolder);
    // tilesetForGid depends on this order, so it must be in place before readLayers checks the
    // first tile number.
    std::sort(map_.tilesets.begin(), map_.tilesets.end(),
              [](const TmxTileset& a, const TmxTileset& b) { return a.firstGid < b.firstGid; });
    readLayers(root, baseFolder, true, 1.0f);
    // map_ is a member, so a plain return would copy it; the move leaves the loader without its
    // map.
    return std::move(map_);
}

}  // namespace

// Relative file names in the text are resolved against baseFolder, while nameForErrors only labels
// messages and the map's path. On failure the result has an error and no map.
TmxParseResult parseTmxString(const std::string& xml, const std::string& baseFolder,
                              const std::string& nameForErrors) {
    TmxParseResult result;
    try {
        Loader loader(nameForErrors);
        result.map = loader.load(xml, baseFolder);
    } catch (const ParseError& error) {
        result.error = error.what();
    } catch (const std::bad_alloc&) {
        result.error = nameForErrors + ": out of memory";
    }
    return result;
}

TmxParseResult parseTmxFile(const std::string& path) {
    std::string why;
    const auto bytes = FileUtils::readWholeFile(path, &why, kMaxTmxFileBytes);
    if (!bytes) {
        TmxParseResult result;
        // The folder entry is looked at only after the read has failed, to choose between "not
        // found" and the reason given by the read.
        result.error = path + (isMissing(path) ? ": file not found" : ": cannot be read: " + why);
        return result;
    }
    return parseTmxString(*bytes, FileUtils::directoryOf(path), path);
}

}  // namespace engine
