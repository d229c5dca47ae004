using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Values that the engine fills from native code.
#pragma warning disable 649

namespace VantuEngine
{
    // Levels: loading by name or index, the loaded level and whether a load is pending.
    public sealed partial class Application
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation LoadLevelAsync(string monoLevelName, int index, bool additive, bool mustCompleteNextFrame);

        public static void LoadLevel(string name)
        {
            LoadLevelAsync(name, -1, false, true);
        }

        public static void LoadLevel(int index)
        {
            LoadLevelAsync(null, index, false, true);
        }

        public static void LoadLevelAdditive(string name)
        {
            LoadLevelAsync(name, -1, true, true);
        }

        public static AsyncOperation LoadLevelAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, false, false);
        }

        public static AsyncOperation LoadLevelAsync(int index)
        {
            return LoadLevelAsync(null, index, false, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, true, false);
        }

        public static extern bool isLoadingLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int loadedLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string loadedLevelName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // Assets of the resources folders by path.
    public sealed class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);

        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }

        public static T Load<T>(string path) where T : Object
        {
            return (T)Load(path, typeof(T));
        }
    }

    public partial class Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);
    }

    // A load from the resources folders; the asset is looked up when asked for.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ResourceRequest : AsyncOperation
    {
        internal string m_Path;
        internal Type m_Type;

        public Object asset
        {
            get { return Resources.Load(m_Path, m_Type); }
        }
    }

    // A load from an asset bundle; the assets are looked up when asked for.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;

        public Object asset
        {
            get { return m_AssetBundle.LoadAsset(m_Path, m_Type); }
        }

        public Object[] allAssets
        {
            get { return m_AssetBundle.LoadAssetWithSubAssets_Internal(m_Path, m_Type); }
        }
    }

    // The creation of a bundle from memory; made only by the engine.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AssetBundleCreateRequest : AsyncOperation
    {
        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableCompatibilityChecks();
    }

    // The assets packed in a downloaded bundle, by path or bare name.
    public sealed class AssetBundle : Object
    {
        public Object LoadAsset(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0)
                throw new ArgumentException("The input asset name cannot be empty.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAsset_Internal(name, type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object LoadAsset_Internal(string name, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);
    }
}
