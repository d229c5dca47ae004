// Script code reading and replacing a terrain's trees.
using System;
using System.Collections.Generic;
using VantuEngine;

namespace Fixtures
{
    // Logs each announcement its game object receives.
    public class TerrainChangeListener : ScriptBehaviour
    {
        void OnTerrainChanged(int flags) { CallLog.Add(gameObject.name + ":" + flags); }
    }

    // Logs as the listener does, then changes its data's users once, as armed:
    // "leave" disables its own terrain, "enable" enables every terrain.
    public class TerrainUserChanger : ScriptBehaviour
    {
        public static string Next = "";

        void OnTerrainChanged(int flags)
        {
            CallLog.Add(gameObject.name + ":" + flags);
            string action = Next;
            Next = "";
            if (action == "leave")
                gameObject.GetComponent<Terrain>().enabled = false;
            else if (action == "enable")
                foreach (Terrain terrain in FindObjectsOfType(typeof(Terrain)))
                    terrain.enabled = true;
        }

        public static void Arm(string action) { Next = action; }
    }

    public static class TerrainQueries
    {
        static TreeInstance Tree(float x, float y, float z, int prototype)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(x, y, z);
            tree.widthScale = 1.5f;
            tree.heightScale = 2.0f;
            tree.rotation = 0.25f;
            tree.color = new Color32(1, 2, 3, 4);
            tree.lightmapColor = new Color32(5, 6, 7, 8);
            tree.prototypeIndex = prototype;
            tree.temporaryDistance = 99.0f;
            return tree;
        }

        static string Describe(TreeInstance[] trees)
        {
            var parts = new List<string>();
            foreach (TreeInstance tree in trees)
                parts.Add(tree.position.x + "," + tree.position.y + "," + tree.position.z + " #" + tree.prototypeIndex);
            return trees.Length + "[" + String.Join(" ", parts.ToArray()) + "]";
        }

        public static string Size(Terrain terrain)
        {
            Vector3 size = terrain.terrainData.size;
            return size.x + "," + size.y + "," + size.z;
        }

        // Plants trees (two of them naming prototypes 5 and 7 of three), then
        // shows that what a script reads is a copy.
        public static string Plant(TerrainData data)
        {
            var parts = new List<string>();
            parts.Add(Describe(data.treeInstances));
            data.treeInstances = new TreeInstance[] {
                Tree(1.2f, -0.1f, 0.5f, 0), Tree(0.1f, 0.2f, 0.3f, 5), Tree(0.4f, 0.5f, 0.6f, 2),
                Tree(0.7f, 0.8f, 0.9f, 7), Tree(0.5f, 0.5f, 0.5f, 3), Tree(0.2f, 0.2f, 0.2f, 5)
            };
            TreeInstance[] read = data.treeInstances;
            parts.Add(Describe(read));
            read[0].position = new Vector3(0.9f, 0.9f, 0.9f);
            parts.Add(Describe(data.treeInstances));
            TreeInstance first = data.treeInstances[0];
            parts.Add(first.widthScale + " " + first.heightScale + " " + first.rotation + " " + first.color.b + " " +
                      first.lightmapColor.a + " " + first.temporaryDistance);
            return String.Join("|", parts.ToArray());
        }

        public static string Fell(TerrainData data)
        {
            try
            {
                data.treeInstances = null;
            }
            catch (Exception e)
            {
                CallLog.Add(e.GetType().Name + ": " + e.Message);
            }
            string kept = Describe(data.treeInstances);
            data.treeInstances = new TreeInstance[0];
            return kept + "|" + Describe(data.treeInstances);
        }

        public static string Active()
        {
            Terrain terrain = Terrain.activeTerrain;
            return terrain == null ? "none" : terrain.gameObject.name;
        }

        public static string Dead(TerrainData data)
        {
            try
            {
                return data.size.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }
    }
}
