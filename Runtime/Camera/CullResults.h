#pragma once

// One camera render's culling output, made empty by the render manager for
// each camera and destroyed after its render. What culling fills in arrives
// with scene culling.
class CullResults
{
};
