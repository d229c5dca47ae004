// Scripts for the loading tests: load-time methods, a behaviour that waits
// for an asynchronous operation, and references held only by script code.
using System;
using System.Collections;
using VantuEngine;

namespace Fixtures
{
    public static class LoadTimeMethods
    {
        public static void First() { CallLog.Add("First"); }
        public static void Second() { CallLog.Add("Second"); }
        public static void Engine() { CallLog.Add("Engine"); }
        public static void Throws() { throw new InvalidOperationException("load-time failure"); }
    }

    // Waits in a coroutine for the operation put in its field.
    public class WaitsForOperation : ScriptBehaviour
    {
        public AsyncOperation operation;

        IEnumerator Wait(string tag)
        {
            CallLog.Add(tag + "0");
            yield return operation;
            CallLog.Add(tag + "1");
        }

        public bool Run(string tag)
        {
            return StartCoroutine(Wait(tag)) != null;
        }

        void OnLevelWasLoaded(int level)
        {
            CallLog.Add("loaded" + level);
        }
    }

    // Starts a level load from script and waits for it in a coroutine.
    public class LoadsLevel : ScriptBehaviour
    {
        IEnumerator Load(string levelName)
        {
            AsyncOperation operation = Application.LoadLevelAsync(levelName);
            if (operation == null)
            {
                CallLog.Add("refused");
                yield break;
            }
            CallLog.Add("queued " + operation.isDone + " " + Application.isLoadingLevel);
            yield return operation;
            CallLog.Add("resumed " + operation.isDone + " " + Application.loadedLevelName);
        }

        public bool Run(string levelName)
        {
            return StartCoroutine(Load(levelName)) != null;
        }
    }

    // References to other objects of its file, which may be stored after it.
    public class RefersToOthers : ScriptBehaviour
    {
        public GameObject target;
        public Transform targetTransform;
        public RefersToOthers peer;
        public RefersToOthers[] peers;
    }

    // A behaviour of one prefab that another prefab's names, alone and in
    // records, the way a character's starting stock names its items.
    public class StockItem : ScriptBehaviour
    {
        public string code;

        public void SetCode(string value) { code = value; }
    }

    [Serializable]
    public class StockEntry
    {
        public StockItem item;
        public int count;
    }

    public class Stocked : ScriptBehaviour
    {
        public string label;
        public StockItem first;
        public StockEntry[] entries = new StockEntry[0];

        // One entry of three of the first item.
        public void Fill(string value)
        {
            label = value;
            entries = new StockEntry[] {new StockEntry {item = first, count = 3}};
        }

        static string Code(StockItem item) { return item ? item.code : "null"; }

        public string Describe()
        {
            string text = label + " " + Code(first) + " |";
            foreach (StockEntry entry in entries)
                text += " " + (entry == null ? "none" : Code(entry.item) + "x" + entry.count);
            return text;
        }
    }

    // Holds objects from script code: in a static field, or only for the
    // length of a call.
    public class HoldsAssets : ScriptBehaviour
    {
        public static VantuEngine.Object s_Held;

        public static void Hold(VantuEngine.Object target) { s_Held = target; }
        public static void Clear() { s_Held = null; }

        public static string TouchLocally(VantuEngine.Object target)
        {
            VantuEngine.Object local = target;
            return local != null ? "seen" : "none";
        }
    }
}

namespace Fixtures
{
    // Loads through an asset bundle's script API: the instance ids found, or
    // the exception's class and message.
    public static class LoadsFromBundle
    {
        static Type TypeNamed(string typeName)
        {
            return typeName == "TextAsset" ? typeof(TextAsset) : typeName == "Object" ? typeof(VantuEngine.Object) : null;
        }

        public static string Load(AssetBundle bundle, string name, string typeName)
        {
            try
            {
                VantuEngine.Object asset = bundle.LoadAsset(name, TypeNamed(typeName));
                return asset == null ? "null" : asset.GetInstanceID().ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string LoadAll(AssetBundle bundle, string name, string typeName)
        {
            VantuEngine.Object[] assets = bundle.LoadAssetWithSubAssets_Internal(name, TypeNamed(typeName));
            string ids = assets.GetType().GetElementType().Name + ":";
            foreach (VantuEngine.Object asset in assets)
                ids += " " + asset.GetInstanceID();
            return ids;
        }
    }
}

namespace Fixtures
{
    // Keeps its object across level loads and gives it a helper from its
    // Awake; answers "Ping" with what its object holds.
    public class KeepsAndAddsInAwake : ScriptBehaviour
    {
        void Awake()
        {
            DontDestroyOnLoad(gameObject);
            gameObject.AddComponent<AddedHelper>();
            CallLog.Add("kept");
        }

        void Ping()
        {
            CallLog.Add("ping " + (GetComponent<AddedHelper>() != null));
        }
    }

    public class AddedHelper : ScriptBehaviour
    {
        void Ping() { CallLog.Add("helper"); }
    }

    // Destroys its own object as soon as it wakes.
    public class DestroysItsObjectInAwake : ScriptBehaviour
    {
        void Awake()
        {
            CallLog.Add("destroying");
            Destroy(gameObject);
        }
    }
}
