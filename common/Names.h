#pragma once
// The names both modes share: the keys of the saved progress and settings, and the scenes'.
// Saved stores and the automation interface use these strings as they stand.

namespace ic {

// Keys of the saved progress and settings. Integers read 0 and strings "" when absent.
namespace keys {
inline constexpr const char* coins = "coins";                  // coin balance
inline constexpr const char* cars = "cars";                    // times car 2 was bought
inline constexpr const char* carss = "carss";                  // times car 3 was bought
inline constexpr const char* levels = "levels";                // highest open pursuit level
inline constexpr const char* levelss = "levelss";              // highest open checkpoint level
inline constexpr const char* levelsss = "levelsss";            // highest open parking level
inline constexpr const char* RemoveAds = "RemoveAds";          // 0 ads on
inline constexpr const char* Control = "Control";              // next on-screen control scheme
inline constexpr const char* ChosenVehicle = "ChosenVehicle";  // multiplayer vehicle index
inline constexpr const char* PlayerName = "PlayerName";        // multiplayer name, "" for none
inline constexpr const char* RecentServers = "RecentServers";  // the lobby's recent servers (JSON)
inline constexpr const char* LastAddress = "LastAddress";      // the lobby's address field at the last join
inline constexpr const char* TownNight = "TownNight";          // 1: the lobby hosts the town by night
inline constexpr const char* TownMode = "TownMode";            // 1: the lobby hosts an online pursuit
// Every key above: those a salvage of a damaged store looks for one by one.
inline constexpr const char* all[] = {coins,         cars,        carss,     levels,        levelss,
                                      levelsss,      RemoveAds,   Control,   ChosenVehicle, PlayerName,
                                      RecentServers, LastAddress, TownNight, TownMode};
}  // namespace keys

// The single-player game's menu and gameplay scene.
inline constexpr const char* kMenuScene = "mainmanu";
inline constexpr const char* kGameplayScene = "gameplay";
// The multiplayer mode's lobby (the network manager's offline scene) and town (its online scene).
inline constexpr const char* kLobbyScene = "lobby";
inline constexpr const char* kTownScene = "town";

}  // namespace ic
