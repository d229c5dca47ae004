using System;
using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    public class SkinTests : IMGUITest
    {
        readonly List<VantuEngine.Object> m_Made = new List<VantuEngine.Object>();

        [TearDown]
        public void DestroySkins()
        {
            foreach (VantuEngine.Object made in m_Made)
            {
                if (made != null)
                    VantuEngine.Object.DestroyImmediate(made);
            }
            m_Made.Clear();
            Event.current = null;
        }

        GUISkin MakeSkin(string name)
        {
            var skin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
            skin.name = name;
            m_Made.Add(skin);
            return skin;
        }

        // Only the current skin's font is the styles' default font.
        [Test]
        public void ASkinsFontBecomesTheDefaultOnlyForTheCurrentSkin()
        {
            GUISkin current = MakeSkin("Current");
            GUISkin other = MakeSkin("Other");
            Font first = World.MakeFont(), second = World.MakeFont();
            m_Made.Add(first);
            m_Made.Add(second);
            current.font = first;
            current.MakeCurrent();
            Assert.AreEqual(first.GetInstanceID(), World.DefaultFontID(), "made current");
            other.font = second;
            Assert.AreEqual(first.GetInstanceID(), World.DefaultFontID(), "a skin that is not current");
            current.font = second;
            Assert.AreEqual(second.GetInstanceID(), World.DefaultFontID(), "the current skin");
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void StylesAreFoundByTheirCacheNamesInAnyCase()
        {
            GUISkin skin = MakeSkin("Looks");
            string[][] cases = {
                new[] { "Button", "button" }, new[] { "BOX", "box" }, new[] { "textField", "textfield" },
                new[] { "HorizontalScrollbarThumb", "horizontalscrollbarthumb" },
                new[] { "verticalScrollbarDownButton", "verticalscrollbardownbutton" },
                new[] { "ScrollView", "scrollview" },
            };
            foreach (string[] c in cases)
            {
                GUIStyle found = skin.GetStyle(c[0]);
                Assert.AreEqual(c[1], found.name, c[0]);
                Assert.AreEqual("GUIStyle '" + c[1] + "'", found.ToString());
            }
            Assert.AreSame(skin.button, skin.FindStyle("BUTTON"));
            Assert.AreSame(skin.verticalScrollbarUpButton, skin.FindStyle("verticalscrollbarupbutton"));
            Assert.IsNull(skin.FindStyle("nothing"));
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void ACustomStyleReplacesTheBuiltInOneOnlyInTheCache()
        {
            GUISkin skin = MakeSkin("Custom");
            GUIStyle builtIn = skin.label;
            var custom = new GUIStyle();
            custom.name = "Label";
            var extra = new GUIStyle();
            extra.name = "Badge";
            skin.customStyles = new[] { custom, null, extra };
            Assert.AreSame(custom, skin.GetStyle("label"));
            Assert.AreSame(extra, skin.GetStyle("badge"));
            Assert.AreSame(builtIn, skin.label);
            int count = 0;
            foreach (object style in skin)
                ++count;
            Assert.AreEqual(21, count);
        }

        [Test]
        public void AMissingStyleWarnsOncePerNameAndEventTypeAndGivesTheErrorStyle()
        {
            GUISkin skin = MakeSkin("Plain");
            Event repaint = MakeEvent(EventType.Repaint);
            Event.current = repaint;
            Assert.AreSame(GUISkin.error, skin.GetStyle("Missing"));
            Assert.AreSame(GUISkin.error, skin.GetStyle("Missing"));
            Assert.AreEqual("Warning: Unable to find style 'Missing' in skin 'Plain' Repaint", TakeLog());
            Event.current = MakeEvent(EventType.Layout);
            skin.GetStyle("Missing");
            Assert.AreEqual("Warning: Unable to find style 'Missing' in skin 'Plain' Layout", TakeLog());
            Assert.IsTrue(GUISkin.error.stretchHeight);
        }

        [Test]
        public void ADestroyedSkinFindsNothingAndSaysSo()
        {
            GUISkin skin = MakeSkin("Gone");
            VantuEngine.Object.DestroyImmediate(skin);
            Assert.IsNull(skin.FindStyle("button"));
            Assert.AreEqual("Error: GUISkin is NULL", TakeLog());
        }

        [Test]
        public void ASkinWithoutCustomStylesSaysSoAndStillBuildsItsCache()
        {
            GUISkin skin = MakeSkin("Bare");
            skin.customStyles = null;
            Assert.AreEqual("Log: custom styles is null", TakeLog());
            Assert.AreSame(skin.box, skin.GetStyle("box"));
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void ANewSkinHasOneEmptyCustomStyleAndDefaultSettings()
        {
            GUISkin skin = MakeSkin("New");
            Assert.AreEqual(1, skin.customStyles.Length);
            Assert.IsNull(skin.customStyles[0]);
            GUISettings settings = skin.settings;
            Assert.IsTrue(settings.doubleClickSelectsWord && settings.tripleClickSelectsLine);
            Assert.AreEqual(-1.0, settings.cursorFlashSpeed, 0.0);
            Assert.AreEqual(new Color(0.5f, 0.5f, 1, 1), settings.selectionColor);
            Assert.AreEqual(Color.white, settings.cursorColor);
        }
    }

    public class StyleTests : IMGUITest
    {
        [Test]
        public void OffsetsPrintLeftRightTopBottomAndShrinkRectangles()
        {
            var offset = new RectOffset(1, 2, 3, 4);
            Assert.AreEqual("RectOffset (l:1 r:2 t:3 b:4)", offset.ToString());
            Assert.AreEqual(new Rect(1, 3, 7, 3), offset.Remove(new Rect(0, 0, 10, 10)));
            Assert.AreEqual(3, offset.horizontal);
            Assert.AreEqual(7, offset.vertical);
            Assert.AreEqual("RectOffset (l:0 r:0 t:0 b:0)", new RectOffset().ToString());
        }

        [Test]
        public void AStylesStateAndOffsetHandlesAreMadeOnceAndPointIntoItsRecord()
        {
            var style = new GUIStyle();
            Assert.AreSame(style.normal, style.normal);
            Assert.AreSame(style.margin, style.margin);
            Assert.AreSame(style.padding, style.padding);
            Assert.AreNotSame(style.normal, style.hover);
            style.padding.left = 6;
            Assert.AreEqual(6, style.padding.left);
            Assert.AreEqual(0, style.margin.left);
            Assert.AreSame(GUIStyle.none, GUIStyle.none);
        }

        [Test]
        public void AStylesHeightDependsOnItsWidthOnlyWhenItWrapsFreely()
        {
            var style = new GUIStyle();
            Assert.IsFalse(style.isHeightDependantOnWidth);
        }

        [Test]
        public void DrawingWithoutContentIsRefused()
        {
            var style = new GUIStyle();
            style.Draw(new Rect(0, 0, 10, 10), null, 5, false);
            Assert.AreEqual("Error: Style.Draw may not be called with GUIContent that is null.", TakeLog());
            style.Draw(new Rect(0, 0, 10, 10), null, 5);
            Assert.AreEqual("Error: Style.Draw may not be called with GUIContent that is null.", TakeLog());
        }

        [Test]
        public void TemporaryContentsAreSharedAndClearedAtThePassEnd()
        {
            GUIContent text = GUIContent.Temp("one");
            Assert.AreSame(text, GUIContent.Temp("two"));
            Assert.AreEqual("two", text.text);
            Assert.AreEqual("", text.tooltip);
            text.tooltip = "tip";
            GUIContent.Temp("three");
            Assert.AreEqual("", text.tooltip);
            GUIContent image = GUIContent.Temp((Texture)null);
            Assert.AreNotSame(text, image);
            GUIContent.ClearStaticCache();
            Assert.IsNull(text.text);
            Assert.IsNull(image.image);

            var copy = new GUIContent(new GUIContent("words", null, "hint"));
            Assert.AreEqual("words hint", copy.text + " " + copy.tooltip);
        }
    }
}
