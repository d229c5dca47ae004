#pragma once

#include <vector>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"

// One image effect of a camera: the component whose callback processes the
// camera's image, and how it treats it.
struct CameraImageFilter
{
    Object* behaviour;
    ScriptImageFilterCallback callback;
    bool transformsToLDR;
    bool opaque;
};

// Registered by id, name and base; its data and behaviour belong with cameras, culling and lights.
class Camera : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Camera, Behaviour, Camera)

public:
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);

    // Filters run in the order they were added.
    void AddImageFilter(const CameraImageFilter& filter);
    // Removes the filters of that component with that callback.
    void RemoveImageFilter(Object* behaviour, ScriptImageFilterCallback callback);
    const std::vector<CameraImageFilter>& GetImageFilters() const { return m_ImageFilters; }

    // Script components reach cameras' image filters through the camera
    // module's hooks, published while the class is initialised.
    static void InitializeClass();
    static void CleanupClass();

private:
    std::vector<CameraImageFilter> m_ImageFilters;
};

// The first enabled camera of an active game object tagged "MainCamera", in
// the order of the tagged list, or null.
Camera* FindMainCamera();
