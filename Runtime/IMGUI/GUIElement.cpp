/*
 * Keeps the list of enabled GUI elements and supplies the default drawing and hit-testing
 * behaviour. Enabling or disabling only queues a change by instance id; the next request for the
 * active list applies the queue and resolves ids to objects.
 */
#include "Runtime/IMGUI/GUIElement.h"

#include <set>
#include <utility>

#include "Runtime/BaseClasses/ClassRegistration.h"

namespace
{
// The elements by instance id, and the changes queued since the last use:
// an element enabled and disabled within one frame ends where its last
// change put it.
struct GUIElementRegistry
{
    std::set<int> elements;
    std::vector<std::pair<bool, int>> pending;
    // Backs the reference GetActiveGUIElements returns, so each call rewrites what earlier callers
    // hold.
    std::vector<GUIElement*> resolved;
};

GUIElementRegistry& Registry()
{
    static GUIElementRegistry s_Registry;
    return s_Registry;
}
}  // namespace

GUIElement::GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void GUIElement::Draw(const Rectf&) {}

Rectf GUIElement::GetScreenRect(const Rectf&) const
{
    // With zero width and height, HitTest fails for every point unless a subclass overrides this.
    return Rectf{0.0f, 0.0f, 0.0f, 0.0f};
}

bool GUIElement::HitTest(const Vector2f& screenPoint, const Rectf& cameraRect) const
{
    const Rectf rect = GetScreenRect(cameraRect);
    return screenPoint.x >= rect.x && screenPoint.x < rect.x + rect.width && screenPoint.y >= rect.y &&
           screenPoint.y < rect.y + rect.height;
}

void GUIElement::AddToManager()
{
    // The id is queued rather than the pointer, so an element destroyed before the queue is
    // applied is never dereferenced.
    Registry().pending.emplace_back(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    Registry().pending.emplace_back(false, GetInstanceID());
}

const std::vector<GUIElement*>& GetActiveGUIElements()
{
    GUIElementRegistry& registry = Registry();
    // Order matters: enable then disable of id 7 leaves it out, the reverse leaves it in. Repeated
    // enables collapse in the set.
    for (const std::pair<bool, int>& change : registry.pending)
    {
        if (change.first)
            registry.elements.insert(change.second);
        else
            registry.elements.erase(change.second);
    }
    registry.pending.clear();
    registry.resolved.clear();
    for (int id : registry.elements)
    {
        Object* object = Object::IDToPointer(id);
        // Ids that no longer resolve to an element are skipped here but stay in the set until a
        // disable removes them.
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(GUIElement)))
            registry.resolved.push_back(static_cast<GUIElement*>(object));
    }
    return registry.resolved;
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement, "GUIElement")

VANTU_CORE_CLASS_REGISTRATION(GUIElement)
{
    RegisterClassCallbacks(ClassID(GUIElement), &GUIElement::RegisterClassRecord, nullptr, nullptr, nullptr);
}
