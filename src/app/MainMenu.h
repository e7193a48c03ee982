#pragma once

class AppDelegate;
class QMenuBar;

// The main menu: "Файл", "Правка", "Окно" and "Справка".
namespace MainMenu {
// A new menu bar whose application commands go to the delegate; the caller owns it.
QMenuBar* build(AppDelegate& delegate);
} // namespace MainMenu
