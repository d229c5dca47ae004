#pragma once

// The manager of the scene's LOD groups: what the quality level pushes into
// it. Made with the renderers' module and destroyed with it.
class LODGroupManager
{
public:
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }

private:
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
};

// Null until CreateLODGroupManager and after DestroyLODGroupManager.
LODGroupManager* GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();
