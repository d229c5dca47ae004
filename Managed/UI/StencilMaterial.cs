using System.Collections.Generic;

namespace VantuEngine.UI
{
    // Stencil copies of materials, shared by every graphic with the same base
    // material at the same mask depth and destroyed with their last holder.
    public static class StencilMaterial
    {
        class MatEntry
        {
            public Material baseMat;
            public Material customMat;
            public int count;
            public int stencilID;
        }

        static List<MatEntry> m_List = new List<MatEntry>();

        public static Material Add(Material baseMat, int stencilID)
        {
            if (stencilID <= 0 || baseMat == null)
                return null;
            // A held copy answers first: its base had the stencil properties
            // when the copy was made, and asking the material again costs two
            // native calls on every material query of every masked graphic.
            for (int i = 0; i < m_List.Count; ++i)
            {
                MatEntry existing = m_List[i];
                if (existing.baseMat == baseMat && existing.stencilID == stencilID)
                {
                    ++existing.count;
                    return existing.customMat;
                }
            }
            if (!baseMat.HasProperty("_Stencil"))
            {
                Debug.LogWarning("Material " + baseMat.name + " doesn't have stencil properties", baseMat);
                return null;
            }
            var entry = new MatEntry();
            entry.count = 1;
            entry.baseMat = baseMat;
            entry.customMat = new Material(baseMat);
            entry.customMat.name = "Stencil " + stencilID + " (" + baseMat.name + ")";
            entry.customMat.hideFlags = HideFlags.HideAndDontSave;
            entry.stencilID = stencilID;
            if (baseMat.HasProperty("_StencilComp"))
                entry.customMat.SetInt("_StencilComp", 3);
            entry.customMat.SetInt("_Stencil", stencilID);
            m_List.Add(entry);
            return entry.customMat;
        }

        public static void Remove(Material customMat)
        {
            if (customMat == null)
                return;
            for (int i = 0; i < m_List.Count; ++i)
            {
                MatEntry entry = m_List[i];
                if (entry.customMat != customMat)
                    continue;
                if (--entry.count == 0)
                {
                    Misc.DestroyImmediate(entry.customMat);
                    entry.baseMat = null;
                    m_List.RemoveAt(i);
                }
                return;
            }
        }
    }
}
