#pragma once
// What the files of the level screen share: its log tag, its physics step and small helpers. The level
// screen (MainScene1) lives in one file per part of its work: loading, tile queries, movement, enemies,
// collectibles and scoring, display.
#include <cstdio>
#include <string>

#include "engine/base/Geometry.h"

namespace levelscreen {

inline const char* const kTag = "Game";

// The fixed physics step: the game runs at the same speed whatever the frame rate.
constexpr double kStep = 0.035;

inline std::string format(const char* fmt, int a) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a);
    return text;
}

inline std::string format(const char* fmt, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

inline int clampToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

inline bool sameTile(const engine::Vec2& a, const engine::Vec2& b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace levelscreen
