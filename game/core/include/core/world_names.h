#pragma once
// The layer numbers and the names of the bundled world that code relies on.
// Scenes author layers as numbers and objects by name and tag; these are the
// few that components look for themselves, so they live in one place.
//
//   int ground = game::Layer::maskOf(game::Layer::Ground) | game::Layer::maskOf(game::Layer::Sea);
//   if (other.compareTag(game::Tag::Player)) ...
namespace game {

namespace Layer {
inline constexpr int Sea = 4;      // the open sea: swimming, and breath runs out
inline constexpr int Player = 7;   // the player's volumes, which enemies scan for
inline constexpr int Ground = 11;  // walkable ground: the terrain and solid floors
inline constexpr int Lake = 16;    // lakes: swimming without drowning

// The layer mask holding one layer.
constexpr int maskOf(int layer) { return 1 << layer; }
}  // namespace Layer

namespace Name {
// The player's object: found by name (the floating texts, the torch, the
// pickaxe in the world).
inline constexpr const char* Player = "Player";
}  // namespace Name

namespace Tag {
// The player's volumes; trigger volumes react to it.
inline constexpr const char* Player = "Player";
inline constexpr const char* Enemy = "Enemy";
}  // namespace Tag

}  // namespace game
