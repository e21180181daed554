#pragma once

namespace dez::calendar_icon {

// The Material glyphs of the smart calendar, one per role wherever the role recurs.
inline constexpr char32_t alert = 0xE7F4;        // notifications
inline constexpr char32_t refresh = 0xE5D5;      // refresh
inline constexpr char32_t notice = 0xE88E;       // info
inline constexpr char32_t upcoming = 0xE8B5;     // schedule
inline constexpr char32_t highImpact = 0xEF55;   // local_fire_department
inline constexpr char32_t release = 0xEF49;      // campaign
inline constexpr char32_t analysis = 0xF092;     // insights
inline constexpr char32_t emptyHistory = 0xE889; // history
inline constexpr char32_t close = 0xE5CD;        // close
inline constexpr char32_t rising = 0xE8E5;       // trending_up
inline constexpr char32_t falling = 0xE8E3;      // trending_down
inline constexpr char32_t flat = 0xE15B;         // remove

} // namespace dez::calendar_icon
