using System.Runtime.CompilerServices;

namespace VantuEngine
{
    // One tree placed on a terrain, laid out as the engine keeps it, so that
    // arrays of them are copied as one block.
    public struct TreeInstance
    {
        // Inside the terrain, each component 0 to 1 of its size.
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        // Radians about the vertical axis.
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        // The tree renderer's working value; the engine ignores what a script puts here.
        public float temporaryDistance;
    }

    // The terrain asset: its heightmap's extent and its trees.
    public sealed class TerrainData : Object
    {
        public Vector3 size
        {
            get
            {
                Vector3 value = new Vector3();
                INTERNAL_get_size(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_size(out Vector3 value);

        // A copy: changing an element changes nothing until the array is set
        // back. Setting it drops the trees that name no prototype and puts
        // every position inside the terrain.
        public extern TreeInstance[] treeInstances
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // The component that puts a terrain asset into a scene.
    public sealed class Terrain : Behaviour
    {
        public extern TerrainData terrainData
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The first enabled terrain of the scene, or null.
        public static extern Terrain activeTerrain
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
