// Script code that lays text out through the text generator.
using System;
using System.Collections.Generic;
using VantuEngine;

namespace Fixtures
{
    public static class TextGeneratorFixtures
    {
        static TextGenerationSettings Settings(Font font)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = new Color(1.0f, 1.0f, 1.0f, 1.0f);
            settings.lineSpacing = 1.0f;
            settings.generationExtents = new Vector2(200.0f, 100.0f);
            settings.pivot = new Vector2(0.0f, 1.0f);
            return settings;
        }

        static string Caught(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // Each generation with a size override on a font that is not dynamic
        // warns once, so the warnings count the generations.
        public static string Cache(Font font)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = Settings(font);
            settings.fontSize = 12;
            string seen = "";
            seen += generator.Populate("Hello", settings) + " ";
            seen += generator.Populate("Hello", settings) + " ";
            settings.generateOutOfBounds = true;
            seen += generator.Populate("Hello", settings) + " ";
            generator.Invalidate();
            seen += generator.Populate("Hello", settings) + " ";
            seen += generator.Populate("Hellp", settings) + " ";
            seen += generator.characterCountVisible + " " + (generator.verts.Count == generator.vertexCount) + " ";
            seen += generator.characters.Count + " " + generator.lines.Count + " " + generator.lineCount;
            ((IDisposable)generator).Dispose();
            return seen;
        }

        // The lists are filled once per generation, reusing their arrays.
        public static string Lists(Font font)
        {
            TextGenerator generator = new TextGenerator(2);
            TextGenerationSettings settings = Settings(font);
            generator.Populate("abcdefghij", settings);
            IList<UIVertex> first = generator.verts;
            int count = first.Count;
            List<UIVertex> mine = new List<UIVertex>();
            for (int i = 0; i < 100; ++i)
                mine.Add(UIVertex.simpleVert);
            generator.GetVertices(mine);
            string seen = count + " " + generator.vertexCount + " " + mine.Count + " " + mine.Capacity + " ";
            seen += (generator.GetVerticesArray().Length == count) + " " + generator.GetCharactersArray().Length + " ";
            seen += generator.GetLinesArray().Length + " " + (object.ReferenceEquals(first, generator.verts)) + " ";
            generator.Populate("ab", settings);
            seen += generator.verts.Count + " " + generator.characterCountVisible;
            ((IDisposable)generator).Dispose();
            return seen;
        }

        public static string NoFont()
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = Settings(null);
            string seen = generator.Populate("abc", settings) + " " + generator.vertexCount + " ";
            seen += generator.characterCount + " " + generator.lineCount + " ";
            seen += generator.GetVerticesArray().Length + " " + generator.GetLinesArray().Length;
            ((IDisposable)generator).Dispose();
            return seen;
        }

        public static string Failures(Font font)
        {
            TextGenerator generator = new TextGenerator();
            generator.Populate("abc", Settings(font));
            string seen = Caught(() => generator.GetVertices(null)) + "|";
            seen += Caught(() => generator.GetLines(null)) + "|";
            ((IDisposable)generator).Dispose();
            seen += Caught(() => ((IDisposable)generator).Dispose()) + "|";
            seen += Caught(() => { int n = generator.vertexCount; }) + "|";
            seen += Caught(() => generator.Populate("x", Settings(font)));
            return seen;
        }

        public static string Preferred(Font font)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = Settings(font);
            settings.generationExtents = new Vector2(10.0f, 10.0f);
            float width = generator.GetPreferredWidth("abc def", settings);
            float height = generator.GetPreferredHeight("abc def", settings);
            string seen = width + " " + height + " " + (int)settings.horizontalOverflow + " ";
            seen += (int)settings.verticalOverflow + " " + settings.updateBounds;
            ((IDisposable)generator).Dispose();
            return seen;
        }

        // Best fit and style overrides on a font that is not dynamic are
        // dropped with a warning each; generation goes on.
        public static string BestFitOnStaticFont(Font font)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = Settings(font);
            settings.resizeTextForBestFit = true;
            settings.fontStyle = FontStyle.Bold;
            bool valid = generator.Populate("abc", settings);
            ((IDisposable)generator).Dispose();
            return valid.ToString();
        }

        // Leaves a generator for the collector; its finaliser frees it.
        public static void Abandon(Font font)
        {
            TextGenerator generator = new TextGenerator();
            generator.Populate("abc", Settings(font));
        }

        public static void Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        public static string Glyphs()
        {
            CharacterInfo info = new CharacterInfo();
            info.vert = new Rect(1.5f, -2.0f, 7.9f, -11.5f);
            info.uv = new Rect(0.2f, 0.4f, 0.1f, 0.3f);
            info.width = 8.7f;
            info.ascent = 10;
            string seen = info.glyphHeight + " " + info.glyphWidth + " " + info.advance + " " + info.minX + " ";
            seen += info.maxX + " " + info.minY + " " + info.maxY + " " + info.uvTopLeft + " ";
            info.flipped = true;
            seen += info.uvTopLeft + " " + info.uvBottomRight + " " + info.uvBottomLeft + " " + info.uvTopRight;
            return seen;
        }

        // Which single changes make two settings unequal, in field order.
        public static string SettingsEquality(Font font, Font other)
        {
            TextGenerationSettings a = Settings(font);
            a.color = new Color(0.5f, 1.0f, 1.0f, 1.0f);
            Func<TextGenerationSettings, TextGenerationSettings>[] changes = {
                s => { s.color = new Color(0.501f, 1.0f, 1.0f, 1.0f); return s; },
                s => { s.color = new Color(0.6f, 1.0f, 1.0f, 1.0f); return s; },
                s => { s.fontSize = 3; return s; },
                s => { s.lineSpacing = 1.0000001f; return s; },
                s => { s.lineSpacing = 1.1f; return s; },
                s => { s.richText = true; return s; },
                s => { s.fontStyle = FontStyle.Italic; return s; },
                s => { s.textAnchor = TextAnchor.LowerRight; return s; },
                s => { s.resizeTextForBestFit = true; return s; },
                s => { s.resizeTextMinSize = 4; return s; },
                s => { s.resizeTextMaxSize = 4; return s; },
                s => { s.updateBounds = true; return s; },
                s => { s.verticalOverflow = VerticalWrapMode.Overflow; return s; },
                s => { s.horizontalOverflow = HorizontalWrapMode.Overflow; return s; },
                s => { s.generationExtents = new Vector2(200.00001f, 100.0f); return s; },
                s => { s.generationExtents = new Vector2(200.0f, 101.0f); return s; },
                s => { s.pivot = new Vector2(0.5f, 1.0f); return s; },
                s => { s.pivot = new Vector2(0.0f, 0.0f); return s; },
                s => { s.font = other; return s; },
                s => { s.generateOutOfBounds = true; return s; },
            };
            string seen = a.Equals(a) ? "T" : "F";
            foreach (var change in changes)
                seen += a.Equals(change(a)) ? "T" : "F";
            return seen;
        }
    }
}

namespace Fixtures
{
    // A 200-character text laid out again and again: answered from the
    // generator's cache, or generated afresh each time.
    public static class TextGeneratorBenchmark
    {
        static TextGenerator s_Generator;
        static TextGenerationSettings s_Settings;
        static string s_Text;

        public static void Prepare(Font font)
        {
            s_Generator = new TextGenerator(200);
            s_Settings = new TextGenerationSettings();
            s_Settings.font = font;
            s_Settings.color = new Color(1.0f, 1.0f, 1.0f, 1.0f);
            s_Settings.lineSpacing = 1.0f;
            s_Settings.generationExtents = new Vector2(300.0f, 400.0f);
            s_Settings.pivot = new Vector2(0.5f, 0.5f);
            string text = "";
            while (text.Length < 200)
                text += "Gather wood and stone before the night falls. ";
            s_Text = text.Substring(0, 200);
            s_Generator.Populate(s_Text, s_Settings);
        }

        public static int Cached(int times)
        {
            int valid = 0;
            for (int i = 0; i < times; ++i)
                if (s_Generator.Populate(s_Text, s_Settings))
                    ++valid;
            return valid;
        }

        public static int Fresh(int times)
        {
            int valid = 0;
            for (int i = 0; i < times; ++i)
            {
                s_Generator.Invalidate();
                if (s_Generator.Populate(s_Text, s_Settings))
                    ++valid;
            }
            return valid;
        }
    }
}
