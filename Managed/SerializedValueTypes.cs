using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Values that the engine reads and writes field by field from native code.
#pragma warning disable 169, 414, 649

namespace VantuEngine
{
    // The engine's value types. The engine copies them as raw memory, so each
    // keeps its fields in this order with no others.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2
    {
        public float x;
        public float y;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3
    {
        public float x;
        public float y;
        public float z;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector4
    {
        public float x;
        public float y;
        public float z;
        public float w;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Rect
    {
        internal float m_XMin;
        internal float m_YMin;
        internal float m_Width;
        internal float m_Height;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;
    }

    // Column by column: m<row><column>.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Bounds
    {
        Vector3 m_Center;
        Vector3 m_Extents;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct LayerMask
    {
        int m_Mask;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;
    }

    // Every field of a class marked with it is serialized, private ones too.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    // Called around the serialization of the fields of a class that implements it.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    // The wrappers below hold the address of their native value as their
    // first field, which the engine reads and writes directly.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        IntPtr m_Ptr;

        public AnimationCurve()
        {
            Init(null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init(Keyframe[] keys);

        // The native value is freed on the main thread, not here.
        ~AnimationCurve()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Gradient
    {
        IntPtr m_Ptr;

        public Gradient()
        {
            Init();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        ~Gradient()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class RectOffset
    {
        IntPtr m_Ptr;
        // The style whose record holds this offset; null for an offset of its own.
        [NonSerialized]
        GUIStyle m_SourceStyle;

        public RectOffset()
        {
            Init();
        }

        internal RectOffset(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        // An offset inside a style is the style's to free: its address may
        // hold another record by the time this wrapper is collected.
        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        internal IntPtr m_Ptr;
        // How often the engine finished reading a style into this one.
        [NonSerialized]
        int m_DeserializeCount;
        // Handles into this style's record, made on first use and kept: they
        // free nothing, and the style outlives them. Declared here, after the
        // record, which the engine reads as the first field.
        [NonSerialized]
        GUIStyleState m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
        [NonSerialized]
        RectOffset m_Border, m_Padding, m_Margin, m_Overflow;

        public GUIStyle()
        {
            Init();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        ~GUIStyle()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        void InternalOnAfterDeserialize()
        {
            ++m_DeserializeCount;
        }
    }
}
