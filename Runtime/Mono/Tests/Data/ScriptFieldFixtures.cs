// Script classes whose fields the serialization tests write and read.
using System;
using System.Collections.Generic;
using VantuEngine;
using VantuEngine.Serialization;

#pragma warning disable 169, 414, 649

namespace Fixtures
{
    public class ThreeFields : ScriptBehaviour
    {
        public bool flag = true;
        public int number = 5;
        public string text = "ab";
    }

    public enum ByteEnum : byte { Zero, Seven = 7 }
    public enum IntEnum { Zero, MinusThree = -3 }
    public enum LongEnum : long { Zero, Big = 1L << 40 }

    // One field and one array of every element type the engine stores.
    public class EveryType : ScriptBehaviour
    {
        public bool f_bool; public byte f_byte; public sbyte f_sbyte; public short f_short; public ushort f_ushort;
        public char f_char; public int f_int; public uint f_uint; public long f_long; public ulong f_ulong;
        public float f_float; public double f_double; public string f_string;
        public Vector2 f_Vector2; public Vector3 f_Vector3; public Vector4 f_Vector4; public Rect f_Rect;
        public Quaternion f_Quaternion; public Matrix4x4 f_Matrix4x4; public Bounds f_Bounds; public Color f_Color;
        public Color32 f_Color32; public LayerMask f_LayerMask;
        public AnimationCurve f_AnimationCurve; public Gradient f_Gradient; public RectOffset f_RectOffset;
        public GUIStyle f_GUIStyle; public TextAsset f_TextAsset;

        public bool[] a_bool; public byte[] a_byte; public sbyte[] a_sbyte; public short[] a_short; public ushort[] a_ushort;
        public char[] a_char; public int[] a_int; public uint[] a_uint; public long[] a_long; public ulong[] a_ulong;
        public float[] a_float; public double[] a_double; public string[] a_string;
        public Vector2[] a_Vector2; public Vector3[] a_Vector3; public Vector4[] a_Vector4; public Rect[] a_Rect;
        public Quaternion[] a_Quaternion; public Matrix4x4[] a_Matrix4x4; public Bounds[] a_Bounds; public Color[] a_Color;
        public Color32[] a_Color32; public LayerMask[] a_LayerMask;
        public AnimationCurve[] a_AnimationCurve; public Gradient[] a_Gradient; public RectOffset[] a_RectOffset;
        public GUIStyle[] a_GUIStyle; public TextAsset[] a_TextAsset;
    }

    public class Small
    {
        public int value;
    }

    // Fields that are not stored, next to ones that are.
    public class Filtered : ScriptBehaviour
    {
        public int kept = 1;
        public static int statics = 2;
        public readonly int readOnly = 3;
        [NonSerialized] public int notSerialized = 4;
        private int hidden = 5;
        [SerializeField] private int marked = 6;
        public Action callback;
        public Small notSerializable;
        public IComparable anInterface;
        public int[,] twoDimensions;
        public int[][] jagged;
        public List<List<int>> listOfLists;
        public object anything;
        public System.Text.StringBuilder fromCoreLibrary;
        public ByteEnum byteEnum = ByteEnum.Seven;
        public IntEnum intEnum = IntEnum.MinusThree;
        public LongEnum longEnum = LongEnum.Big;
        public char letter = 'z';
    }

    [SerializePrivateVariables]
    public class AllPrivate : ScriptBehaviour
    {
        private int first = 11;
        private int second = 12;
    }

    [Serializable]
    public class Inner
    {
        public int a = 1;
        public string name = "inner";
    }

    [Serializable]
    public struct LeftRight
    {
        public int left;
        public short right;
    }

    [Serializable]
    public class SelfTyped
    {
        public int value = 9;
        public SelfTyped next;
    }

    public class BaseScript : ScriptBehaviour
    {
        public int baseValue = 21;
    }

    public class Embedded : BaseScript
    {
        public Inner inner;
        public LeftRight pair;
        public Inner[] inners;
        public LeftRight[] pairs;
        public List<Inner> innerList;
        public SelfTyped self;
        public List<int> numbers;
        public List<string> words;
    }

    // Fields renamed since older data was written.
    public class Renamed : ScriptBehaviour
    {
        [FormerlySerializedAs("count")]
        [FormerlySerializedAs("total")]
        public int amount = 1;
        [FormerlySerializedAs("oldInner")]
        public Inner inner;
        [FormerlySerializedAs("values")]
        public int[] numbers = new int[0];
        public int kept = 2;
    }

    [Serializable] public class Nest9 { public int leaf = 9; public Nest9 child; public int[] numbers; }
    [Serializable] public class Nest8 { public Nest9 child; }
    [Serializable] public class Nest7 { public Nest8 child; }
    [Serializable] public class Nest6 { public Nest7 child; }
    [Serializable] public class Nest5 { public Nest6 child; }
    [Serializable] public class Nest4 { public Nest5 child; }
    [Serializable] public class Nest3 { public Nest4 child; }
    [Serializable] public class Nest2 { public Nest3 child; }
    [Serializable] public class Nest1 { public Nest2 child; }

    public class DeepNest : ScriptBehaviour
    {
        public Nest1 child;
    }

    // Records the order in which the callbacks and the field reads happen.
    [Serializable]
    public class CallbackInner : ISerializationCallbackReceiver
    {
        public int value;
        public void OnBeforeSerialize() { CallbackScript.Log += "inner-before;"; }
        public void OnAfterDeserialize() { CallbackScript.Log += "inner-after(" + value + ");"; }
    }

    public class CallbackScript : ScriptBehaviour, ISerializationCallbackReceiver
    {
        public static string Log = "";
        public int value = 3;

        public static string TakeLog() { string taken = Log; Log = ""; return taken; }
        public CallbackInner inner = new CallbackInner();

        public void OnBeforeSerialize() { Log += "before(" + value + ");"; value = 30; }
        public void OnAfterDeserialize() { Log += "after(" + value + ");"; }
    }

    public class ThrowingCallback : ScriptBehaviour, ISerializationCallbackReceiver
    {
        public int value = 1;
        public void OnBeforeSerialize() { throw new InvalidOperationException("before failed"); }
        public void OnAfterDeserialize() {}
    }

    public class Empty : ScriptBehaviour
    {
    }

    // Many fields of basic types, for the cost of one read.
    public class ManyFields : ScriptBehaviour
    {
        public int i0, i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12, i13, i14, i15, i16, i17, i18, i19;
        public int i20, i21, i22, i23, i24, i25, i26, i27, i28, i29, i30, i31, i32, i33, i34, i35, i36, i37, i38, i39;
        public float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19;
        public float f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39;
        public long l0, l1, l2, l3, l4, l5, l6, l7, l8, l9, l10, l11, l12, l13, l14, l15, l16, l17, l18, l19;
        public long l20, l21, l22, l23, l24, l25, l26, l27, l28, l29, l30, l31, l32, l33, l34, l35, l36, l37, l38, l39;
        public double d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15, d16, d17, d18, d19;
        public double d20, d21, d22, d23, d24, d25, d26, d27, d28, d29, d30, d31, d32, d33, d34, d35, d36, d37, d38, d39;
        public short s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15, s16, s17, s18, s19;
        public byte b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17, b18, b19;
    }

    public class BigArray : ScriptBehaviour
    {
        public float[] values = new float[1 << 20];
    }

    public class MatrixOnly : ScriptBehaviour
    {
        public Matrix4x4 matrix;
    }

    public class SmallLayouts : ScriptBehaviour
    {
        public char letter = 'A';
        public ByteEnum byteEnum = ByteEnum.Seven;
        public IntEnum intEnum = IntEnum.MinusThree;
    }

    public class ReferenceOnly : ScriptBehaviour
    {
        public TextAsset target;
        public TextAsset none;
    }

    public class ReferenceArray : ScriptBehaviour
    {
        public TextAsset[] targets;
    }

    public class SmallArrays : ScriptBehaviour
    {
        public int before = 1;
        public byte[] bytes = { 1, 2, 3 };
        public string[] words = { "a", null };
        public int after = 2;
    }

    public class ShortArrays : ScriptBehaviour
    {
        public short[] shorts = { 1, 2, 3 };
        public char[] letters = { 'a' };
        public int after = 7;
    }

    public class NullFields : ScriptBehaviour
    {
        public string text;
        public int[] numbers;
        public List<int> list;
        public GUIStyle style;
    }

    public class Lists : ScriptBehaviour
    {
        public List<int> numbers = new List<int>(8) { 1, 2, 3 };
        public List<string> words;
    }

    public class ImageArrays : ScriptBehaviour
    {
        public float[] values;
        public string[] words;
    }

    public class ImageObjects : ScriptBehaviour
    {
        public Inner[] inners;
        public string[] words;
    }

    // The type-tree example: one field of each shape.
    public class TreeExample : ScriptBehaviour
    {
        public int hp;
        public bool alive;
        public string title;
        public List<byte> bytes;
        public Vector3 spawn;
    }

    public class ArrayMarks : ScriptBehaviour
    {
        public byte[] bytes;
        public sbyte[] signedBytes;
        public int[] numbers;
        public char letter;
        public Color32 tint;
        public LayerMask mask;
        public Bounds box;
    }

    [Serializable]
    public class Item
    {
        public int count = 4;
        public TextAsset asset;
    }

    public class ItemHolder : ScriptBehaviour
    {
        public Item single;
        public LeftRight pair;
        public Item[] items;
        public List<Vector2> listed;
        public Vector2[] plain;
    }

    public class AReferenceHolderWhoseClassNameIsFarLongerThanTheOneHundredAndTwentyBytesThatAFixedBufferWouldHoldForTheTypeNameOfAReference : ScriptBehaviour
    {
        public AReferenceHolderWhoseClassNameIsFarLongerThanTheOneHundredAndTwentyBytesThatAFixedBufferWouldHoldForTheTypeNameOfAReference self;
        public TextAsset text;
    }

    // Two versions of one script class: the old one wrote the data the new
    // one reads by name.
    [Serializable]
    public struct PartialVector
    {
        public float x;
        public float z;
    }

    public class VersionOld : ScriptBehaviour
    {
        public int kept = 1;
        public int retyped = 41;
        public short widened = -7;
        public int[] sequence = { 4, 5, 6 };
        public PartialVector position = new PartialVector { x = 1.5f, z = 3.5f };
        public int dropped = 99;
        public int label = 12;
        public GUIStyle[] styles = { new GUIStyle(), new GUIStyle(), new GUIStyle() };
    }

    public class VersionNew : ScriptBehaviour
    {
        public int kept = -1;
        public string retyped = "unchanged";
        public int widened;
        public List<int> sequence;
        public Vector3 position = new Vector3(0, 2.5f, 0);
        public int added = 77;
        public string label = "keeps";
        public GUIStyle[] styles;
        public Inner absentObject;
        public int[] absentArray;
        public List<int> absentList;
    }

    [Serializable]
    public class RemapInner
    {
        public TextAsset target;
        public int number = 3;
    }

    [Serializable]
    public struct RemapRecord
    {
        public TextAsset target;
    }

    public class RemapFixture : ScriptBehaviour
    {
        public TextAsset single;
        public TextAsset[] many;
        public List<TextAsset> listed;
        public TextAsset[] missing;
        public RemapInner inner;
        public RemapInner[] inners;
        public RemapRecord[] records;
        public GUIStyle style;
        public int number = 5;
    }

    // Many references in arrays and embedded objects, for the cost of one remap.
    public class ManyReferences : ScriptBehaviour
    {
        public TextAsset[] assets;
        public RemapInner[] inners;
    }

    // Wrappers made and dropped at once, for the freeing of their native values.
    public static class WrapperChurn
    {
        public static void Make(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                new AnimationCurve();
                new Gradient();
                new RectOffset();
                new GUIStyle();
            }
        }

        public static void Collect()
        {
            for (int i = 0; i < 2; ++i)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }
    }
}
