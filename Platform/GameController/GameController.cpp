/*
 * Keeps one process-wide list of connected controllers, which it creates, hands out as plain
 * pointers and destroys on disconnect.
 */
#include "Platform/GameController/GameController.h"

#include <algorithm>
#include <memory>

namespace GameControllerKit
{
namespace
{
// Both vectors hold the same controllers, so they must change together.
struct ControllerList
{
    bool available = true;
    std::vector<Controller*> controllers;
    std::vector<std::unique_ptr<Controller>> owned;
};

ControllerList& List()
{
    static ControllerList list;
    return list;
}
}  // namespace

bool IsFrameworkAvailable()
{
    return List().available;
}

void SetFrameworkAvailable(bool available)
{
    // Changes the flag alone; connected controllers stay in the list.
    List().available = available;
}

const std::vector<Controller*>& Controllers()
{
    return List().controllers;
}

Controller* Connect(bool extended)
{
    List().owned.push_back(std::make_unique<Controller>(extended));
    // The address survives growth of owned, since only the unique_ptr moves.
    Controller* controller = List().owned.back().get();
    List().controllers.push_back(controller);
    return controller;
}

void Disconnect(Controller* controller)
{
    auto& controllers = List().controllers;
    auto found = std::find(controllers.begin(), controllers.end(), controller);
    // Null or an already disconnected pointer ends here; it is compared, not dereferenced.
    if (found == controllers.end())
        return;
    controllers.erase(found);
    auto& owned = List().owned;
    owned.erase(
        std::remove_if(owned.begin(), owned.end(),
                       [controller](const std::unique_ptr<Controller>& kept) { return kept.get() == controller; }),
        owned.end());
}

void DisconnectAll()
{
    List().controllers.clear();
    List().owned.clear();
}
}  // namespace GameControllerKit
