// Script code over materials, textures, render textures, blits, renderers,
// the scene's render settings and sprites, each answer written down in turn.
using System;
using System.Collections.Generic;
using VantuEngine;
using VantuEngine.Sprites;

namespace Fixtures
{
    public static class RenderingQueries
    {
        static string Try(Func<object> body)
        {
            try
            {
                object answer = body();
                return answer == null ? "null" : answer.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string Join(List<string> parts)
        {
            return String.Join("|", parts.ToArray());
        }

        public static Material MaterialFrom(Shader shader)
        {
            var material = new Material(shader);
            material.SetInt("_Glow", 3);
            material.SetColor("_Color", new Color(0.5f, 0.25f, 1.0f, 1.0f));
            return material;
        }

        public static Material CopyOf(Material source)
        {
            return new Material(source);
        }

        public static void SetVectorAndFloat(Material material, float value)
        {
            material.SetVector("_Color", new Vector4(value, value, value, 1.0f));
            material.SetFloat(Shader.PropertyToID("_Glow"), value);
        }

        public static string MaterialQueries(Material material, Texture texture)
        {
            var parts = new List<string>();
            parts.Add(material.HasProperty("_Glow") + " " + material.HasProperty("_Missing") + " " +
                      material.HasProperty(-1) + " " + material.HasProperty((string)null));
            parts.Add((Shader.PropertyToID(null)).ToString());
            parts.Add((Shader.PropertyToID("_Glow") == Shader.PropertyToID("_Glow")).ToString());
            parts.Add((material.mainTexture == null).ToString());
            material.SetTexture("_MainTex", texture);
            parts.Add((material.mainTexture == texture) + " " + (material.GetTexture("_MainTex") == texture));
            material.SetTexture(Shader.PropertyToID("_MainTex"), null);
            parts.Add((material.mainTexture == null).ToString());
            parts.Add(Try(() => new Material((Shader)null)).Split(':')[0]);
            parts.Add(Try(() => new Material((Material)null)).Split(':')[0]);
            return Join(parts);
        }

        public static int PropertyId(string name)
        {
            return Shader.PropertyToID(name);
        }

        public static bool Supported(Shader shader)
        {
            return shader.isSupported;
        }

        public static string MakeTexture(int width, int height)
        {
            return Try(() => {
                var texture = new Texture2D(width, height);
                return texture.width + "x" + texture.height;
            });
        }

        public static Texture2D NewTexture(int width, int height)
        {
            return new Texture2D(width, height);
        }

        public static string Sample(Texture2D texture, float u, float v)
        {
            return Try(() => {
                Color c = texture.GetPixelBilinear(u, v);
                return c.r + "," + c.g + "," + c.b + "," + c.a;
            });
        }

        public static RenderTexture Temporary(int width, int height, int depth, int format)
        {
            return RenderTexture.GetTemporary(width, height, depth, (RenderTextureFormat)format);
        }

        public static RenderTexture TemporaryWithDefaults(int width, int height)
        {
            return RenderTexture.GetTemporary(width, height);
        }

        public static string Size(Texture texture)
        {
            string answer = texture.width + "x" + texture.height;
            var target = texture as RenderTexture;
            if (target != null)
                answer += " " + target.width + "x" + target.height;
            return answer;
        }

        public static void Release(RenderTexture texture)
        {
            texture.Release();
        }

        public static void Blit(Texture source, RenderTexture dest, Material material, int pass)
        {
            if (material == null && pass == -2)
                Graphics.Blit(source, dest);
            else
                Graphics.Blit(source, dest, material, pass);
        }

        public static void DrawTexture(Texture texture, Material material, float x, float y, float width, float height)
        {
            var arguments = new InternalDrawTextureArguments();
            arguments.screenRect = new Rect(x, y, width, height);
            arguments.texture = texture;
            arguments.sourceRect = new Rect(0, 0, 1, 1);
            arguments.color = new Color32(255, 255, 255, 255);
            arguments.mat = material;
            Graphics.DrawTexture(ref arguments);
        }

        public static string SpriteFacts(Sprite sprite)
        {
            var parts = new List<string>();
            Rect rect = sprite.rect;
            parts.Add(rect.x + "," + rect.y + "," + rect.width + "," + rect.height + " " + sprite.pixelsPerUnit);
            Vector4 border = sprite.border;
            parts.Add(border.x + "," + border.y + "," + border.z + "," + border.w);
            parts.Add((sprite.texture == null).ToString());
            parts.Add(Try(() => {
                Rect inside = sprite.textureRect;
                return inside.x + "," + inside.y + "," + inside.width + "," + inside.height;
            }));
            Vector2 minimum = DataUtility.GetMinSize(sprite);
            parts.Add(minimum.x + "," + minimum.y);
            Vector4 inner = DataUtility.GetInnerUV(sprite);
            parts.Add(inner.x + "," + inner.y + "," + inner.z + "," + inner.w);
            Vector4 outer = DataUtility.GetOuterUV(sprite);
            parts.Add(outer.x + "," + outer.y + "," + outer.z + "," + outer.w);
            Vector4 padding = DataUtility.GetPadding(sprite);
            parts.Add(padding.x + "," + padding.y + "," + padding.z + "," + padding.w);
            return Join(parts);
        }

        public static void SetScene(float fog, float ambient)
        {
            RenderSettings.fogColor = new Color(fog, fog, fog, 1.0f);
            RenderSettings.ambientLight = new Color(ambient, ambient, ambient, 1.0f);
        }

        public static Material Skybox()
        {
            return RenderSettings.skybox;
        }

        public static int ColorSpaceNow()
        {
            return (int)QualitySettings.activeColorSpace;
        }

        public static string Hit(GUILayer layer, float x, float y)
        {
            GUIElement element = layer.HitTest(new Vector3(x, y, 0));
            return element == null ? "none" : element.gameObject.name;
        }

        public static string RendererFacts(Renderer renderer, bool enable)
        {
            renderer.enabled = enable;
            return renderer.sortingLayerID + " " + renderer.sortingOrder;
        }
    }
}

namespace Fixtures
{
    // A camera of a hand-written engine: its conversion behind an
    // internal call of the engine's signature, which the benchmark
    // registers to find a plain conversion through this field.
    public sealed class PlainCamera
    {
        public IntPtr native;

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        public Vector3 WorldToScreenPoint(Vector3 position)
        {
            return INTERNAL_CALL_WorldToScreenPoint(this, ref position);
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern Vector3 INTERNAL_CALL_WorldToScreenPoint(PlainCamera self, ref Vector3 position);
    }

    // A material of a hand-written engine: its float setter an internal call
    // of the engine's signature, which the benchmark registers to set the
    // value in a property sheet found through this field.
    public sealed class PlainMaterial
    {
        public IntPtr native;

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public extern void SetFloat(int nameID, float value);
    }

    // The loops the rendering benchmarks time: the engine's conversion and
    // material setter from script code, the same conversion behind a
    // hand-written internal call, and the same projection written out in
    // script code on the camera's own matrix.
    public static class RenderingLoops
    {
        public static float WorldToScreen(Camera camera, int count)
        {
            float sum = 0;
            Vector3 point = new Vector3(0, 0.2f, 5);
            for (int i = 0; i < count; ++i)
            {
                point.x = (i & 1023) * 0.001f;
                sum += camera.WorldToScreenPoint(point).x;
            }
            return sum;
        }

        public static float WorldToScreenPlain(PlainCamera camera, int count)
        {
            float sum = 0;
            Vector3 point = new Vector3(0, 0.2f, 5);
            for (int i = 0; i < count; ++i)
            {
                point.x = (i & 1023) * 0.001f;
                sum += camera.WorldToScreenPoint(point).x;
            }
            return sum;
        }

        public static float WorldToScreenByHand(Matrix4x4 m, Vector3 position, Vector3 axis, Rect rect, int count)
        {
            float sum = 0;
            Vector3 point = new Vector3(0, 0.2f, 5);
            for (int i = 0; i < count; ++i)
            {
                point.x = (i & 1023) * 0.001f;
                float x = m.m00 * point.x + m.m01 * point.y + m.m02 * point.z + m.m03;
                float y = m.m10 * point.x + m.m11 * point.y + m.m12 * point.z + m.m13;
                float w = m.m30 * point.x + m.m31 * point.y + m.m32 * point.z + m.m33;
                if (Math.Abs(w) <= 1e-5f)
                    continue;
                float inverseW = 1.0f / w;
                float screenX = rect.x + (x * inverseW + 1.0f) * rect.width * 0.5f;
                float screenY = rect.y + (y * inverseW + 1.0f) * rect.height * 0.5f;
                float depth = -((point.x - position.x) * axis.x + (point.y - position.y) * axis.y +
                                (point.z - position.z) * axis.z);
                Vector3 screen = new Vector3(screenX, screenY, depth);
                sum += screen.x;
            }
            return sum;
        }

        public static void SetFloats(Material material, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                material.SetFloat(id, (float)(i & 255));
        }

        public static void SetPlainFloats(PlainMaterial material, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                material.SetFloat(id, (float)(i & 255));
        }
    }
}
