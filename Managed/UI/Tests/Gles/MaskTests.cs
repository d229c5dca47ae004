using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    // Logs the mask notifications it receives.
    public class MaskableProbe : ScriptBehaviour, IMaskable
    {
        public void ParentMaskStateChanged()
        {
            Events.Add(this, "maskChanged");
        }
    }

    // A second mask component that is always enabled.
    public class ExtraMask : ScriptBehaviour, IMask
    {
        public bool MaskEnabled()
        {
            return true;
        }
    }

    public class CountingRawImage : RawImage
    {
        public int verticesDirty;
        public int materialDirty;

        public override void SetVerticesDirty()
        {
            verticesDirty++;
            base.SetVerticesDirty();
        }

        public override void SetMaterialDirty()
        {
            materialDirty++;
            base.SetMaterialDirty();
        }
    }

    public class MaskTests : GraphicTest
    {
        const string kPlainShader =
            "Shader \"Plain\" { Properties { _Color (\"Tint\", Color) = (1,1,1,1) } SubShader { Pass { } } }";

        Canvas m_Canvas;

        [SetUp]
        public void MakeTheCanvas()
        {
            m_Canvas = MakeCanvas("canvas");
        }

        Mask MakeMask(string name, GameObject parent)
        {
            var image = MakeGraphic<Image>(name, parent, 100, 100);
            return Add<Mask>(image.gameObject);
        }

        [Test]
        public void AMaskDrawsItsGraphicWithAColourMaskedCopy()
        {
            Mask mask = MakeMask("mask", m_Canvas.gameObject);
            mask.showMaskGraphic = false;
            Graphic graphic = mask.graphic;
            Assert.IsTrue(World.IsMask(graphic.canvasRenderer));
            Material copy = graphic.materialForRendering;
            Assert.AreEqual("Mask  (Default Canvas Material)", copy.name);
            Assert.AreEqual(0f, World.GetMaterialFloat(copy, "_ColorMask"));
            // Each rebuild destroys the previous copy (at the frame's end in
            // the player).
            mask.showMaskGraphic = true;
            Material shown = graphic.materialForRendering;
            World.Frame();
            Assert.IsTrue(copy == null);
            Assert.AreEqual(15f, World.GetMaterialFloat(shown, "_ColorMask"));

            // A material without a colour mask still masks, with a warning.
            Material plain = World.MakeMaterial(kPlainShader);
            graphic.material = plain;
            Material plainCopy = graphic.materialForRendering;
            Assert.AreEqual("Mask  (Plain)", plainCopy.name);
            Assert.AreEqual("Warning: Material " + plain.ToString() + " doesn't have color mask", TakeLog());

            // Disabled, the mask gives the graphic back its own material.
            mask.enabled = false;
            Assert.IsFalse(World.IsMask(graphic.canvasRenderer));
            World.Frame();
            Assert.IsTrue(plainCopy == null);
            Assert.AreSame(plain, graphic.materialForRendering);
        }

        [Test]
        public void SettingTheSameShowFlagRebuildsNothing()
        {
            var panel = MakeGraphic<PlainGraphic>("panel", m_Canvas.gameObject, 100, 100);
            Mask mask = Add<Mask>(panel.gameObject);
            Canvas.ForceUpdateCanvases();
            int before = panel.materialUpdates;
            mask.showMaskGraphic = true;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(before, panel.materialUpdates);
            mask.showMaskGraphic = false;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(before + 1, panel.materialUpdates);
        }

        [Test]
        public void MaskChangesReachTheMaskablesBelowOnly()
        {
            Mask mask = MakeMask("mask", m_Canvas.gameObject);
            Add<MaskableProbe>(mask.gameObject);
            var child = Make("child", mask.gameObject);
            Add<MaskableProbe>(child);
            var grandchild = Make("grandchild", child);
            Add<MaskableProbe>(grandchild);
            var hidden = Make("hidden", child);
            Add<MaskableProbe>(hidden);
            hidden.SetActive(false);
            Events.Take();
            mask.enabled = false;
            Assert.AreEqual("child.maskChanged grandchild.maskChanged", Events.Take());
            mask.enabled = true;
            Assert.AreEqual("child.maskChanged grandchild.maskChanged", Events.Take());
        }

        [Test]
        public void StencilIdsCountTheEnabledMasksAbove()
        {
            var depths = new[] { 1, 2, 3, 8, 9 };
            var ids = new[] { 1, 3, 7, 255, 255 };
            for (int c = 0; c < depths.Length; ++c)
            {
                GameObject parent = m_Canvas.gameObject;
                for (int i = 0; i < depths[c]; ++i)
                    parent = MakeMask("mask" + i, parent).gameObject;
                var image = MakeGraphic<Image>("masked", parent, 10, 10);
                Material material = image.material;
                Assert.AreEqual("Stencil " + ids[c] + " (Default Canvas Material)", material.name, "depth " + depths[c]);
                Assert.AreEqual((float)ids[c], World.GetMaterialFloat(material, "_Stencil"));
                Assert.AreEqual(3f, World.GetMaterialFloat(material, "_StencilComp"));
            }
        }

        [Test]
        public void MasksCountOncePerAncestorAndOnlyWhenEnabled()
        {
            Mask mask = MakeMask("mask", m_Canvas.gameObject);
            Add<ExtraMask>(mask.gameObject);
            var image = MakeGraphic<Image>("masked", mask.gameObject, 10, 10);
            Assert.AreEqual("Stencil 1 (Default Canvas Material)", image.material.name);

            // Masks present but none enabled: the plain material.
            Mask disabled = MakeMask("disabled", m_Canvas.gameObject);
            disabled.enabled = false;
            var under = MakeGraphic<Image>("under", disabled.gameObject, 10, 10);
            Assert.AreSame(Graphic.defaultGraphicMaterial, under.material);

            // Not maskable: never masked, and switching off takes effect at once.
            image.maskable = false;
            Assert.AreSame(Graphic.defaultGraphicMaterial, image.material);
            image.maskable = true;
            Assert.AreEqual("Stencil 1 (Default Canvas Material)", image.material.name);
        }

        [Test]
        public void StencilCopiesAreSharedAndGoWithTheirLastHolder()
        {
            Mask mask = MakeMask("mask", m_Canvas.gameObject);
            var first = MakeGraphic<Image>("first", mask.gameObject, 10, 10);
            var second = MakeGraphic<Image>("second", mask.gameObject, 10, 10);
            Material shared = first.material;
            Assert.AreSame(shared, second.material);
            first.enabled = false;
            World.Frame();
            Assert.IsTrue(shared != null);
            second.enabled = false;
            // The player defers destruction to the end of the frame.
            Assert.IsTrue(shared != null);
            World.Frame();
            Assert.IsTrue(shared == null);

            // Refusals: no base, no stencil id, no stencil property.
            Assert.IsNull(StencilMaterial.Add(null, 1));
            Assert.IsNull(StencilMaterial.Add(Graphic.defaultGraphicMaterial, 0));
            Material plain = World.MakeMaterial(kPlainShader);
            Assert.IsNull(StencilMaterial.Add(plain, 1));
            Assert.AreEqual("Warning: Material Plain doesn't have stencil properties", TakeLog());
            // A material the cache does not hold is ignored.
            StencilMaterial.Remove(plain);
            Assert.IsTrue(plain != null);
        }

        [Test]
        public void MiscDetachesAtOnceAndDestroysLater()
        {
            var parent = Make("parent");
            var child = Make("child", parent);
            Misc.Destroy(child);
            Assert.IsNull(child.transform.parent);
            Assert.IsTrue(child != null);
            World.Frame();
            Assert.IsTrue(child == null);
            // Already destroyed: nothing happens.
            Misc.Destroy(child);
            Misc.DestroyImmediate(child);
            Assert.AreEqual("", TakeLog());

            // The player defers the immediate form too.
            var other = Make("other");
            Misc.DestroyImmediate(other);
            Assert.IsTrue(other != null);
            World.Frame();
            Assert.IsTrue(other == null);

            Assert.AreEqual(Navigation.Mode.Automatic, Navigation.defaultNavigation.mode);
            Assert.IsNull(Navigation.defaultNavigation.selectOnUp);
        }

        [Test]
        public void RawImagesDrawOneQuadOverTheirTexels()
        {
            var image = MakeGraphic<CountingRawImage>("raw", m_Canvas.gameObject, 102, 10);
            image.rectTransform.pivot = new Vector2(0, 0);
            var record = Add<RecordVertices>(image.gameObject);
            var widths = new[] { 101, 100 };
            var expected = new[] { "0,0 0,10 101,10 101,0", "0,0 0,10 102,10 102,0" };
            for (int c = 0; c < widths.Length; ++c)
            {
                image.texture = World.MakeTexture(widths[c], 10, true, null);
                Canvas.ForceUpdateCanvases();
                Assert.AreEqual(expected[c], Positions(record.last), widths[c] + " texels");
            }
            Assert.AreEqual("0,0 0,1 1,1 1,0", Uvs(record.last));

            image.verticesDirty = image.materialDirty = 0;
            image.uvRect = new Rect(0.25f, 0, 0.5f, 1);
            Assert.AreEqual(1, image.verticesDirty);
            Assert.AreEqual(0, image.materialDirty);
            image.uvRect = new Rect(0.25f, 0, 0.5f, 1);
            Assert.AreEqual(1, image.verticesDirty);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("0.25,0 0.25,1 0.75,1 0.75,0", Uvs(record.last));
            image.texture = World.MakeTexture(8, 8, true, null);
            Assert.AreEqual(2, image.verticesDirty);
            Assert.AreEqual(1, image.materialDirty);

            // Rounding to no texels gives no quad.
            image.uvRect = new Rect(0, 0, 0.01f, 1);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("", Positions(record.last));

            // Native size: texels times the rectangle, absolute.
            image.uvRect = new Rect(0, 0, 0.5f, 1);
            image.SetNativeSize();
            Assert.AreEqual(new Vector2(4, 8), image.rectTransform.sizeDelta);
            Assert.AreEqual(image.rectTransform.anchorMin, image.rectTransform.anchorMax);
        }
    }
}
