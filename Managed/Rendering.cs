using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using VantuEngine.Internal;

namespace VantuEngine
{
    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        ARGBInt = 17,
        RGInt = 18,
        RInt = 19,
    }

    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    }

    public enum ColorSpace
    {
        Uninitialized = -1,
        Gamma = 0,
        Linear = 1,
    }

    // A texture the cameras and blits draw into. Temporary ones belong to
    // the engine's pool, which reuses them by their exact description.
    public sealed class RenderTexture : Texture
    {
        // The runtime cannot reflect over optional parameters of an internal
        // call, so the shorter forms are overloads that fill in the defaults.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern RenderTexture GetTemporary(int width, int height, [DefaultValue("0")] int depthBuffer,
                                                        [DefaultValue("RenderTextureFormat.Default")] RenderTextureFormat format,
                                                        [DefaultValue("RenderTextureReadWrite.Default")] RenderTextureReadWrite readWrite,
                                                        [DefaultValue("1")] int antiAliasing);

        [ExcludeFromDocs]
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format,
                                                 RenderTextureReadWrite readWrite)
        {
            return GetTemporary(width, height, depthBuffer, format, readWrite, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite.Default, 1);
        }

        [ExcludeFromDocs]
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer)
        {
            return GetTemporary(width, height, depthBuffer, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        [ExcludeFromDocs]
        public static RenderTexture GetTemporary(int width, int height)
        {
            return GetTemporary(width, height, 0, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        public new int width
        {
            get { return Internal_GetWidth(this); }
        }

        public new int height
        {
            get { return Internal_GetHeight(this); }
        }

        public void Release()
        {
            INTERNAL_CALL_Release(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetWidth(RenderTexture mono);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetHeight(RenderTexture mono);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Release(RenderTexture self);
    }

    public sealed class Shader : Object
    {
        public extern bool isSupported
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // One name keeps its id for the life of the process; null gives -1,
        // which no property has.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PropertyToID(string name);
    }

    // A shader with property values. Made in script code it is a run-time
    // object, from a shader's defaults or as a copy of another material.
    public class Material : Object
    {
        public Material(Shader shader)
        {
            Internal_CreateWithShader(this, shader);
        }

        public Material(Material source)
        {
            Internal_CreateWithMaterial(this, source);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithShader(Material mono, Shader shader);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithMaterial(Material mono, Material source);

        public Texture mainTexture
        {
            get { return GetTexture("_MainTex"); }
        }

        public Texture GetTexture(string propertyName)
        {
            return GetTexture(Shader.PropertyToID(propertyName));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Texture GetTexture(int nameID);

        public void SetColor(string propertyName, Color color)
        {
            INTERNAL_CALL_SetColor(this, Shader.PropertyToID(propertyName), ref color);
        }

        public void SetColor(int nameID, Color color)
        {
            INTERNAL_CALL_SetColor(this, nameID, ref color);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColor(Material self, int nameID, ref Color color);

        // Vectors share the colours' storage, and so their conversion too.
        public void SetVector(string propertyName, Vector4 vector)
        {
            SetColor(propertyName, new Color(vector.x, vector.y, vector.z, vector.w));
        }

        public void SetTexture(string propertyName, Texture texture)
        {
            SetTexture(Shader.PropertyToID(propertyName), texture);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(int nameID, Texture texture);

        public void SetFloat(string propertyName, float value)
        {
            SetFloat(Shader.PropertyToID(propertyName), value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetFloat(int nameID, float value);

        // Integers are kept as floats.
        public void SetInt(string propertyName, int value)
        {
            SetFloat(propertyName, (float)value);
        }

        public bool HasProperty(string propertyName)
        {
            return HasProperty(Shader.PropertyToID(propertyName));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasProperty(int nameID);
    }

    public class Renderer : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // What the immediate-mode GUI hands over to draw one textured rectangle.
    [StructLayout(LayoutKind.Sequential)]
    public struct InternalDrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
    }

    public static class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawTexture(ref InternalDrawTextureArguments arguments);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Blit(Texture source, RenderTexture dest);

        public static void Blit(Texture source, RenderTexture dest, Material mat)
        {
            Internal_BlitMaterial(source, dest, mat, -1, true);
        }

        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT);
    }

    public static class RenderSettings
    {
        public static Color fogColor
        {
            set { INTERNAL_set_fogColor(ref value); }
        }

        public static Color ambientLight
        {
            set { INTERNAL_set_ambientLight(ref value); }
        }

        public static extern Material skybox
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_fogColor(ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_ambientLight(ref Color value);
    }

    public static class QualitySettings
    {
        public static extern ColorSpace activeColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // A rectangle of a texture drawn as a 2D image. Lengths are in pixels.
    public sealed class Sprite : Object
    {
        public extern Rect rect
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float pixelsPerUnit
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Texture2D texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Only a rectangle-packed sprite has one; any other throws.
        public extern Rect textureRect
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Left, bottom, right, top.
        public extern Vector4 border
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}

namespace VantuEngine.Sprites
{
    // What the UI reads of a sprite to lay out and slice it.
    public sealed class DataUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Vector4 GetInnerUV(Sprite sprite);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Vector4 GetOuterUV(Sprite sprite);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Vector4 GetPadding(Sprite sprite);

        // The four vectors a sliced image is built from, in one call: the
        // UI rebuilds such geometry every time a graphic changes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_GetSliceVectors(Sprite sprite, out Vector4 outer, out Vector4 inner,
                                                             out Vector4 padding, out Vector4 border);

        public static Vector2 GetMinSize(Sprite sprite)
        {
            Vector2 size;
            Internal_GetMinSize(sprite, out size);
            return size;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetMinSize(Sprite sprite, out Vector2 output);
    }
}
