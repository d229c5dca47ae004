using System.Globalization;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    // Opens the selectable's stored state and pointer flags to the tests.
    public class OpenSelectable : Selectable
    {
        public string stored { get { return currentSelectionState.ToString(); } }
        public bool inside { get { return isPointerInside; } }
        [System.Obsolete("the base's overload is")]
        public bool PressedAsBefore(BaseEventData eventData) { return IsPressed(eventData); }
    }

    // Selects another control while its own selection is under way.
    public class SelectsAnother : ScriptBehaviour, ISelectHandler
    {
        public Selectable other;

        public void OnSelect(BaseEventData eventData) { other.Select(); }
    }

    // Controls under the standalone module's mouse, each tinted with a grey
    // of its own per state so that the shown colour names the state.
    public class SelectableTest : GraphicTest
    {
        protected EventSystem m_System;
        protected AreaRaycaster m_Areas;
        protected Canvas m_Canvas;

        protected static readonly Color kNormal = new Color(0.1f, 0.1f, 0.1f, 1);
        protected static readonly Color kHighlighted = new Color(0.2f, 0.2f, 0.2f, 1);
        protected static readonly Color kPressed = new Color(0.3f, 0.3f, 0.3f, 1);
        protected static readonly Color kDisabled = new Color(0.4f, 0.4f, 0.4f, 1);

        [SetUp]
        public void MakeSystem()
        {
            EventSystem.current = null;
            var go = Make("system");
            m_System = Add<EventSystem>(go);
            Add<StandaloneInputModule>(go).allowActivationOnMobileDevice = true;
            m_Areas = Add<AreaRaycaster>(Make("areas"));
            m_Canvas = MakeCanvas("canvas");
            World.Mouse(300, 300);
            World.Frame();
            World.Frame();
        }

        [TearDown]
        public void ReleaseInput()
        {
            for (int button = 0; button < 3; ++button)
                World.MouseButton(button, false);
            World.Key("return", false);
            World.Mouse(300, 300);
            World.Frame();
        }

        protected static ColorBlock Greys(float fade)
        {
            ColorBlock block = ColorBlock.defaultColorBlock;
            block.normalColor = kNormal;
            block.highlightedColor = kHighlighted;
            block.pressedColor = kPressed;
            block.disabledColor = kDisabled;
            block.fadeDuration = fade;
            return block;
        }

        // A 10 x 10 control whose graphic is its target, under the mouse's
        // areas at (x, y).
        protected T Control<T>(string name, float x, float y, float fade = 0) where T : Selectable
        {
            var graphic = MakeGraphic<PlainGraphic>(name, m_Canvas.gameObject, 10, 10);
            var control = Add<T>(graphic.gameObject);
            control.colors = Greys(fade);
            m_Areas.Place(graphic.gameObject, x, y, 10, 10);
            return control;
        }

        protected static string Show(Color c)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0:0.###},{1:0.###},{2:0.###},{3:0.###}", c.r, c.g,
                                 c.b, c.a);
        }

        // The state the control's graphic shows, by its grey.
        protected static string Shown(Selectable control)
        {
            Color c = control.targetGraphic.canvasRenderer.GetColor();
            var names = new[] { "normal", "highlighted", "pressed", "disabled" };
            var greys = new[] { kNormal, kHighlighted, kPressed, kDisabled };
            for (int i = 0; i < greys.Length; ++i)
            {
                if (Mathf.Abs(c.r - greys[i].r) < 1e-4f && Mathf.Abs(c.a - greys[i].a) < 1e-4f)
                    return names[i];
            }
            return c.Equals(Color.white) ? "white" : Show(c);
        }
    }

    public class SelectableStateTests : SelectableTest
    {
        void Step(string action, OpenSelectable control)
        {
            switch (action)
            {
            case "in": World.Mouse(5, 5); break;
            case "out": World.Mouse(50, 50); break;
            case "down": World.MouseButton(0, true); break;
            case "up": World.MouseButton(0, false); break;
            case "right": World.MouseButton(1, true); break;
            case "rightup": World.MouseButton(1, false); break;
            case "middle": World.MouseButton(2, true); break;
            case "middleup": World.MouseButton(2, false); break;
            case "select": control.Select(); return;
            case "deselect": m_System.SetSelectedGameObject(null); return;
            }
            World.Frame();
        }

        [Test]
        public void PointerAndSelectionSequences()
        {
            // action, then the state shown and whether the control is selected.
            var cases = new[] {
                new { mode = Navigation.Mode.Automatic,
                      steps = "in:highlighted down:pressed+ out:highlighted+ in:pressed+ up:highlighted+ " +
                              "out:highlighted+ deselect:normal select:highlighted+ in:highlighted+ " +
                              "deselect:highlighted out:normal" },
                // Without navigation a press does not select: leaving is normal.
                new { mode = Navigation.Mode.None,
                      steps = "in:highlighted down:pressed out:highlighted in:pressed up:highlighted out:normal" },
                // Secondary buttons neither press nor select.
                new { mode = Navigation.Mode.Automatic,
                      steps = "in:highlighted right:highlighted rightup:highlighted middle:highlighted " +
                              "middleup:highlighted out:normal" },
                // Released outside: the press is over and nothing is
                // highlighted.
                new { mode = Navigation.Mode.None, steps = "in:highlighted down:pressed out:highlighted up:normal" },
                // A secondary button going up does not end the primary press.
                new { mode = Navigation.Mode.None,
                      steps = "in:highlighted down:pressed right:pressed rightup:pressed up:highlighted out:normal" },
            };
            foreach (var row in cases)
            {
                var control = Control<OpenSelectable>("A", 0, 0);
                var navigation = control.navigation;
                navigation.mode = row.mode;
                control.navigation = navigation;
                string trail = "";
                foreach (string step in row.steps.Split(' '))
                {
                    string[] parts = step.Split(':');
                    Step(parts[0], control);
                    bool selected = m_System.currentSelectedGameObject == control.gameObject;
                    trail += (trail.Length == 0 ? "" : " ") + parts[0] + ":" + Shown(control) + (selected ? "+" : "");
                }
                Assert.AreEqual(row.steps, trail, row.mode.ToString());
                m_System.SetSelectedGameObject(null);
                World.Mouse(300, 300);
                World.Frame();
                Object.DestroyImmediate(control.gameObject);
                m_Areas.areas.Clear();
            }
        }

        [Test]
        public void ADisabledControlShowsWhiteUntilEnabledAgainAtOnce()
        {
            var control = Control<OpenSelectable>("A", 0, 0, 0.5f);
            World.Mouse(5, 5);
            World.Frame();
            World.Wait(1);
            World.Frame();
            Assert.AreEqual("highlighted", Shown(control));
            control.enabled = false;
            Assert.AreEqual("white", Shown(control));
            Assert.IsFalse(control.inside, "disabling clears the pointer");
            Assert.IsFalse(Selectable.allSelectables.Contains(control));
            World.Frame();
            Assert.AreEqual("white", Shown(control));
            // A setting changed meanwhile shows the stored state: a control
            // that is not enabled is not shown as disabled.
            control.interactable = false;
            World.Wait(1);
            World.Frame();
            Assert.AreEqual("highlighted", Shown(control));
            // Under an inactive object nothing is shown.
            control.gameObject.SetActive(false);
            control.interactable = true;
            World.Wait(1);
            World.Frame();
            Assert.AreEqual("white", Shown(control));
            control.gameObject.SetActive(true);
            // Enabling shows the state at once, though the fade is half a
            // second.
            control.enabled = true;
            Assert.AreEqual("normal", Shown(control));
            Assert.AreSame(control, Selectable.allSelectables[Selectable.allSelectables.Count - 1]);
        }

        [Test]
        public void ANonInteractableControlShowsDisabledWhileItsStateFollowsThePointer()
        {
            var control = Control<OpenSelectable>("A", 0, 0);
            control.interactable = false;
            Assert.AreEqual("disabled", Shown(control));
            World.Mouse(5, 5);
            World.Frame();
            World.MouseButton(0, true);
            World.Frame();
            Assert.AreEqual("disabled", Shown(control));
            Assert.AreEqual("Pressed", control.stored);
            Assert.IsTrue(m_System.currentSelectedGameObject == null, "a non-interactable press selects nothing");
            control.interactable = true;
            Assert.AreEqual("pressed", Shown(control));
        }

        [Test]
        public void OnlyAChangedSettingShowsTheStateAgain()
        {
            var control = Control<OpenSelectable>("A", 0, 0);
            CanvasRenderer renderer = control.targetGraphic.canvasRenderer;
            var marker = new Color(1, 0, 1, 1);
            renderer.SetColor(marker);
            control.interactable = true;
            control.colors = Greys(0);
            control.transition = Selectable.Transition.ColorTint;
            Assert.AreEqual(Show(marker), Show(renderer.GetColor()), "unchanged settings");

            var other = MakeGraphic<Image>("other", m_Canvas.gameObject, 10, 10);
            other.canvasRenderer.SetColor(marker);
            control.image = other;
            Assert.AreSame(other, control.targetGraphic);
            Assert.AreEqual(Show(marker), Show(other.canvasRenderer.GetColor()), "setting the image shows nothing");
            control.interactable = false;
            Assert.AreEqual("disabled", Shown(control));
            Assert.AreEqual(Show(marker), Show(renderer.GetColor()), "the old target is left alone");
            // A graphic that is not an image is no image.
            control.targetGraphic = renderer.GetComponent<PlainGraphic>();
            Assert.IsNull(control.image);
        }

        [Test]
        public void SelectingWithoutASystemOrWhileOneSelects()
        {
            var a = Control<OpenSelectable>("A", 0, 0);
            var b = Control<OpenSelectable>("B", 20, 0);
            Add<SelectsAnother>(a.gameObject).other = b;
            a.Select();
            Assert.AreSame(a.gameObject, m_System.currentSelectedGameObject);
            Assert.AreEqual("highlighted normal", Shown(a) + " " + Shown(b));
            Assert.AreEqual("", TakeLog(), "a selection inside a selection is not attempted");

            // Without a current system the press still shows.
            EventSystem.current = null;
            b.Select();
            var press = new PointerEventData(m_System) { button = PointerEventData.InputButton.Left };
            b.OnPointerEnter(press);
            b.OnPointerDown(press);
            Assert.AreEqual("pressed", Shown(b));
            Assert.AreSame(a.gameObject, m_System.currentSelectedGameObject);
#pragma warning disable 618
            Assert.IsTrue(b.PressedAsBefore(press));
#pragma warning restore 618
        }

        [Test]
        public void TheTargetGraphicDefaultsToTheObjectsGraphic()
        {
            var plain = Add<Selectable>(Make("plain"));
            Assert.IsTrue(plain.targetGraphic == null);
            Assert.AreEqual(Selectable.Transition.ColorTint, plain.transition);
            Assert.AreEqual(Navigation.Mode.Automatic, plain.navigation.mode);
            Assert.AreEqual("Normal Highlighted Pressed Disabled",
                            string.Join(" ", plain.animationTriggers.normalTrigger,
                                        plain.animationTriggers.highlightedTrigger,
                                        plain.animationTriggers.pressedTrigger,
                                        plain.animationTriggers.disabledTrigger));
            var control = Control<Selectable>("A", 0, 0);
            Assert.AreSame(control.GetComponent<PlainGraphic>(), control.targetGraphic);
        }
    }

    public class SelectableCanvasGroupTests : SelectableTest
    {
        [Test]
        public void GroupsAboveUpToTheFirstThatIgnoresItsParents()
        {
            // Where the non-interactable group sits, and which group ignores
            // its parents: the root's, the panel's or the control's own.
            var cases = new[] {
                new { blocked = "root", ignoring = "", expected = "disabled" },
                new { blocked = "panel", ignoring = "", expected = "disabled" },
                new { blocked = "root", ignoring = "panel", expected = "normal" },
                new { blocked = "root", ignoring = "control", expected = "normal" },
                new { blocked = "panel", ignoring = "panel", expected = "disabled" },
                new { blocked = "control", ignoring = "control", expected = "disabled" },
                new { blocked = "", ignoring = "", expected = "normal" },
            };
            foreach (var row in cases)
            {
                var root = Make("root", m_Canvas.gameObject);
                var panel = Make("panel", root);
                var graphic = MakeGraphic<PlainGraphic>("control", panel, 10, 10);
                var groups = new[] { Add<CanvasGroup>(root), Add<CanvasGroup>(panel),
                                     Add<CanvasGroup>(graphic.gameObject) };
                var control = Add<Selectable>(graphic.gameObject);
                control.colors = Greys(0);
                var names = new[] { "root", "panel", "control" };
                for (int i = 0; i < 3; ++i)
                    World.SetIgnoreParentGroups(groups[i], names[i] == row.ignoring);
                for (int i = 0; i < 3; ++i)
                    World.SetGroupInteractable(groups[i], names[i] != row.blocked);
                string what = row.blocked + " blocked, " + row.ignoring + " ignoring";
                Assert.AreEqual(row.expected, Shown(control), what);
                Assert.AreEqual(row.expected == "normal", control.IsInteractable(), what);
                Assert.IsTrue(control.interactable, what);
                // Allowing again shows the state again.
                foreach (var group in groups)
                    World.SetGroupInteractable(group, true);
                Assert.AreEqual("normal", Shown(control), what + ", allowed again");
                Object.DestroyImmediate(root);
            }
        }
    }

    public class SelectableTransitionTests : SelectableTest
    {
        [Test]
        public void AColourTintIsTheColourTimesTheMultiplierOverTheFade()
        {
            var control = Control<Selectable>("A", 0, 0);
            ColorBlock block = Greys(0.4f);
            block.highlightedColor = new Color(0.4f, 0.3f, 0.2f, 0.25f);
            block.colorMultiplier = 2;
            control.colors = block;
            // The change itself fades to the normal tint, doubled.
            World.Wait(1);
            World.Frame();
            Assert.AreEqual("0.2,0.2,0.2,2", Show(control.targetGraphic.canvasRenderer.GetColor()));
            // Each frame of the world is 0.02 s: the fade's first step is one.
            World.Mouse(5, 5);
            World.Frame();
            World.Wait(0.16f);
            World.Frame();
            Assert.AreEqual("0.5,0.4,0.3,1.25", Show(control.targetGraphic.canvasRenderer.GetColor()), "halfway");
            World.Wait(0.2f);
            World.Frame();
            Assert.AreEqual("0.8,0.6,0.4,0.5", Show(control.targetGraphic.canvasRenderer.GetColor()), "at the end");
            // The fade runs on unscaled time.
            float scale = Time.timeScale;
            Time.timeScale = 0;
            World.Mouse(50, 50);
            World.Frame();
            World.Wait(0.5f);
            World.Frame();
            Time.timeScale = scale;
            Assert.AreEqual("0.2,0.2,0.2,2", Show(control.targetGraphic.canvasRenderer.GetColor()), "time stopped");
        }

        [Test]
        public void ASpriteSwapShowsTheStatesSpriteOrTheImagesOwn()
        {
            Texture2D texture = World.MakeTexture(4, 4, false, new int[16]);
            var rect = new Rect(0, 0, 4, 4);
            var border = Vector4.zero;
            var padding = Vector4.zero;
            Sprite own = World.MakeSprite(texture, ref rect, ref border, 100, ref padding, false);
            Sprite highlighted = World.MakeSprite(texture, ref rect, ref border, 100, ref padding, false);
            Sprite pressed = World.MakeSprite(texture, ref rect, ref border, 100, ref padding, false);
            var image = MakeGraphic<Image>("A", m_Canvas.gameObject, 10, 10);
            image.sprite = own;
            var control = Add<Selectable>(image.gameObject);
            m_Areas.Place(image.gameObject, 0, 0, 10, 10);
            var navigation = control.navigation;
            navigation.mode = Navigation.Mode.None;
            control.navigation = navigation;
            control.transition = Selectable.Transition.SpriteSwap;
            control.spriteState = new SpriteState { highlightedSprite = highlighted, pressedSprite = pressed };
            var cases = new[] {
                new { step = "in", expected = highlighted },
                new { step = "down", expected = pressed },
                new { step = "up", expected = highlighted },
                new { step = "out", expected = own },
                // No disabled sprite: the image's own.
                new { step = "off", expected = own },
            };
            foreach (var row in cases)
            {
                switch (row.step)
                {
                case "in": World.Mouse(5, 5); break;
                case "out": World.Mouse(50, 50); break;
                case "down": World.MouseButton(0, true); break;
                case "up": World.MouseButton(0, false); break;
                case "off": control.interactable = false; break;
                }
                World.Frame();
                Assert.AreSame(row.expected, image.overrideSprite, row.step);
            }
            // A target that is not an image swaps nothing.
            var plain = Control<Selectable>("B", 20, 0);
            plain.transition = Selectable.Transition.SpriteSwap;
            plain.spriteState = new SpriteState { highlightedSprite = highlighted };
            World.Mouse(25, 5);
            World.Frame();
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void AnimationTriggersNeedAnEnabledAnimatorWithAController()
        {
            var control = Control<Selectable>("A", 0, 0);
            Animator animator = World.AddTriggerAnimator(control.gameObject, true);
            Assert.IsNotNull(animator);
            control.transition = Selectable.Transition.Animation;
            Assert.AreEqual("Normal", World.SetTriggers(animator), "the change shows the normal state");
            var cases = new[] {
                new { step = "in", expected = "Highlighted" },
                new { step = "down", expected = "Pressed" },
                new { step = "up", expected = "Highlighted" },
                new { step = "off", expected = "Disabled" },
                new { step = "on", expected = "Highlighted" },
                // A disabled control shows the normal trigger.
                new { step = "disable", expected = "Normal" },
            };
            foreach (var row in cases)
            {
                switch (row.step)
                {
                case "in": World.Mouse(5, 5); break;
                case "down": World.MouseButton(0, true); break;
                case "up": World.MouseButton(0, false); break;
                case "off": control.interactable = false; break;
                case "on": control.interactable = true; break;
                case "disable": control.enabled = false; break;
                }
                World.Frame();
                Assert.AreEqual(row.expected, World.SetTriggers(animator), row.step);
            }
            // An empty trigger name, and a disabled animator, set nothing.
            control.enabled = true;
            World.Frame();
            var triggers = new AnimationTriggers { highlightedTrigger = "" };
            control.animationTriggers = triggers;
            World.Mouse(50, 50);
            World.Frame();
            World.Mouse(5, 5);
            World.Frame();
            Assert.AreEqual("Normal", World.SetTriggers(animator), "no highlighted trigger");
            animator.enabled = false;
            control.interactable = false;
            Assert.AreEqual("Normal", World.SetTriggers(animator), "animator disabled");
            // Every named trigger is reset, the empty one too: the animator
            // reports it.
            Assert.AreEqual("Warning: Parameter '' does not exist.", TakeLog());

            // Without a controller nothing is asked of the animator.
            var bare = Control<Selectable>("B", 20, 0);
            World.AddTriggerAnimator(bare.gameObject, false);
            bare.transition = Selectable.Transition.Animation;
            World.Mouse(25, 5);
            World.Frame();
            Assert.AreEqual("", TakeLog());
        }
    }

    public class SelectableNavigationTests : SelectableTest
    {
        // A 10 x 10 control centred at (x, y) of the canvas.
        Selectable At(string name, float x, float y, Navigation.Mode mode = Navigation.Mode.Automatic)
        {
            var control = Control<Selectable>(name, 0, 0);
            control.GetComponent<RectTransform>().anchoredPosition = new Vector2(x, y);
            var navigation = control.navigation;
            navigation.mode = mode;
            control.navigation = navigation;
            return control;
        }

        static string Name(Selectable found)
        {
            return found == null ? "none" : found.name;
        }

        static string Neighbours(Selectable from)
        {
            return "L=" + Name(from.FindSelectableOnLeft()) + " R=" + Name(from.FindSelectableOnRight()) + " U=" +
                   Name(from.FindSelectableOnUp()) + " D=" + Name(from.FindSelectableOnDown());
        }

        [Test]
        public void TheModesMaskTheDirections()
        {
            var cases = new[] {
                new { mode = Navigation.Mode.Automatic, expected = "L=left R=right U=up D=down" },
                new { mode = Navigation.Mode.Horizontal, expected = "L=left R=right U=none D=none" },
                new { mode = Navigation.Mode.Vertical, expected = "L=none R=none U=up D=down" },
                new { mode = Navigation.Mode.None, expected = "L=none R=none U=none D=none" },
                // Explicit without neighbours set goes nowhere.
                new { mode = Navigation.Mode.Explicit, expected = "L=none R=none U=none D=none" },
            };
            At("left", -30, 0);
            At("right", 30, 0);
            At("up", 0, 30);
            At("down", 0, -30);
            foreach (var row in cases)
            {
                var from = At("from", 0, 0, row.mode);
                Assert.AreEqual(row.expected, Neighbours(from), row.mode.ToString());
                Object.DestroyImmediate(from.gameObject);
            }
        }

        [Test]
        public void ExplicitNeighboursAndMovesSelectThem()
        {
            var from = At("from", 0, 0, Navigation.Mode.Explicit);
            var far = At("far", 100, 100);
            var navigation = from.navigation;
            navigation.selectOnRight = far;
            from.navigation = navigation;
            Assert.AreEqual("L=none R=far U=none D=none", Neighbours(from));
            m_System.SetSelectedGameObject(from.gameObject);
            var move = new AxisEventData(m_System) { moveDir = MoveDirection.Right };
            from.OnMove(move);
            Assert.AreSame(far.gameObject, m_System.currentSelectedGameObject);
            // No neighbour: the selection stays.
            far.OnMove(new AxisEventData(m_System) { moveDir = MoveDirection.None });
            from.OnMove(new AxisEventData(m_System) { moveDir = MoveDirection.Left });
            Assert.AreSame(far.gameObject, m_System.currentSelectedGameObject);
            // A neighbour that is not active is not selected.
            far.gameObject.SetActive(false);
            m_System.SetSelectedGameObject(from.gameObject);
            from.OnMove(move);
            Assert.AreSame(from.gameObject, m_System.currentSelectedGameObject);
        }

        [Test]
        public void AMoveKeySelectsTheNeighbour()
        {
            var from = At("from", 0, 0);
            var right = At("right", 30, 0);
            from.Select();
            World.Key("right", true);
            World.Frame();
            World.Key("right", false);
            World.Frame();
            Assert.AreSame(right.gameObject, m_System.currentSelectedGameObject);
            Assert.AreEqual("normal highlighted", Shown(from) + " " + Shown(right));
        }

        [Test]
        public void TheSearchSkipsWhatIsBesideBehindOrNotSelectable()
        {
            var from = At("from", 0, 0);
            // Exactly beside the right edge's midpoint, and behind it.
            At("beside", 5, 40);
            At("behind", -20, 0);
            Assert.AreEqual("none", Name(from.FindSelectableOnRight()), "beside and behind");
            var noNavigation = At("noNavigation", 20, 0, Navigation.Mode.None);
            var blocked = At("blocked", 25, 0);
            blocked.interactable = false;
            Assert.AreEqual("none", Name(from.FindSelectableOnRight()), "no navigation, not interactable");
            var far = At("far", 60, 0);
            Assert.AreEqual("far", Name(from.FindSelectableOnRight()));
            noNavigation.enabled = false;
            blocked.interactable = true;
            Assert.AreEqual("blocked", Name(from.FindSelectableOnRight()), "the nearer one");
            Assert.IsTrue(far != null);
        }

        [Test]
        public void ADiagonalSearchStartsAtTheCorner()
        {
            var from = At("from", 0, 0);
            // Exactly beside the upper right corner.
            var beside = At("beside", 15, -5);
            Assert.AreEqual("none", Name(from.FindSelectable(new Vector3(1, 1, 0))));
            beside.GetComponent<RectTransform>().anchoredPosition = new Vector2(15, -4);
            Assert.AreEqual("beside", Name(from.FindSelectable(new Vector3(2, 2, 0))));
        }

        [Test]
        public void PlainTransformsCountFromTheirOrigin()
        {
            var from = Add<Selectable>(Make("from", m_Canvas.gameObject));
            from.transform.localPosition = new Vector3(-50, 0, 0);
            var plain = Add<Selectable>(Make("plain", m_Canvas.gameObject));
            plain.transform.localPosition = new Vector3(40, 0, 0);
            // Above the origin of the searching one, which has no edges.
            At("above", -50, 20);
            var rect = At("rect", 60, 0);
            Assert.AreEqual("plain", Name(from.FindSelectableOnRight()));
            Assert.AreEqual("above", Name(from.FindSelectableOnUp()));
            Assert.AreEqual("plain", Name(rect.FindSelectableOnLeft()));
            Object.DestroyImmediate(plain);
            Assert.AreEqual("rect", Name(from.FindSelectableOnRight()));
        }

        [Test]
        public void ALoneControlFindsNothing()
        {
            var from = At("from", 0, 0);
            Assert.AreEqual("L=none R=none U=none D=none", Neighbours(from));
            // The engine's side of the search refuses what the search itself
            // never hands it.
            var centres = typeof(Selectable).GetMethod(
                "INTERNAL_CALL_GetWorldCentres",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            var cases = new[] {
                new { selectables = (Selectable[])null, count = 0, centres = new Vector3[1],
                      expected = typeof(System.NullReferenceException) },
                new { selectables = new[] { from }, count = 2, centres = new Vector3[2],
                      expected = typeof(System.ArgumentException) },
                new { selectables = new[] { from }, count = -1, centres = new Vector3[1],
                      expected = typeof(System.ArgumentException) },
            };
            foreach (var row in cases)
            {
                var error = Assert.Throws<System.Reflection.TargetInvocationException>(
                    () => centres.Invoke(null, new object[] { row.selectables, row.count, row.centres }));
                Assert.AreEqual(row.expected, error.InnerException.GetType(), row.count.ToString());
            }
            var written = new Vector3[] { new Vector3(7, 7, 7), new Vector3(7, 7, 7) };
            centres.Invoke(null, new object[] { new Selectable[] { from, null }, 2, written });
            Assert.AreEqual(Vector3.zero, written[1], "no control: the world's origin");
            Assert.AreEqual(from.transform.TransformPoint(Vector3.zero), written[0]);
        }

        [Test]
        public void EqualScoresGoToTheFirstEnabled()
        {
            var from = At("from", 0, 0);
            var above = At("above", 25, 10);
            var below = At("below", 25, -10);
            Assert.AreEqual("above", Name(from.FindSelectableOnRight()));
            above.enabled = false;
            above.enabled = true;
            Assert.AreEqual("below", Name(from.FindSelectableOnRight()));
            // Straight ahead beats as near but aside; nearer beats farther.
            At("ahead", 25, 0);
            Assert.AreEqual("ahead", Name(from.FindSelectableOnRight()));
            At("nearer", 15, 0);
            Assert.AreEqual("nearer", Name(from.FindSelectableOnRight()));
            Assert.IsTrue(below != null);
        }

        [Test]
        public void RotatedControlsTurnTheirDirections()
        {
            var from = At("from", 0, 0);
            At("right", 30, 0);
            At("up", 0, 30);
            At("down", 0, -30);
            // Beside the edge its right faces once turned, ahead of the edge
            // it would face unturned.
            At("aside", -8, 5);
            // A quarter turn to the left: its right points up.
            from.transform.localRotation = Quaternion.Euler(0, 0, 90);
            Assert.AreEqual("up", Name(from.FindSelectableOnRight()));
            Assert.AreEqual("right", Name(from.FindSelectableOnDown()));
            Assert.AreEqual("down", Name(from.FindSelectableOnLeft()));
            // The search in a world direction starts from the edge facing it.
            Assert.AreEqual("right", Name(from.FindSelectable(new Vector3(3, 0, 0))));
        }

        [Test]
        public void TheListKeepsEnableOrder()
        {
            var a = At("a", 0, 0);
            var b = At("b", 20, 0);
            int start = Selectable.allSelectables.IndexOf(a);
            Assert.AreSame(b, Selectable.allSelectables[start + 1]);
            a.enabled = false;
            a.enabled = true;
            Assert.AreSame(a, Selectable.allSelectables[Selectable.allSelectables.Count - 1]);
            a.gameObject.SetActive(false);
            Assert.IsFalse(Selectable.allSelectables.Contains(a));
        }
    }
}
