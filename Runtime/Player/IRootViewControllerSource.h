#pragma once

namespace ViewKit
{
class ViewController;
}

// The shell's root view controller, on which the player presents the game
// service's screens. The shell registers it (SetModuleInterface); without it
// nothing is presented.
class IRootViewControllerSource
{
public:
    // Null while there is none.
    virtual ViewKit::ViewController* RootViewController() = 0;

protected:
    ~IRootViewControllerSource() = default;
};
