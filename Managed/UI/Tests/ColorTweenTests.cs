using System.Globalization;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI.CoroutineTween;

namespace UITests
{
    public class TweenHost : ScriptBehaviour
    {
    }

    public class ColorTweenTests : UITest
    {
        static string Show(Color c)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0:0.##},{1:0.##},{2:0.##},{3:0.##}", c.r, c.g, c.b,
                                 c.a);
        }

        // A tween whose every colour is logged under the given label.
        static ColorTween Logged(string label, Color from, Color to, float duration, bool ignoreTimeScale = false)
        {
            var tween = new ColorTween { startColor = from, targetColor = to, duration = duration,
                                         ignoreTimeScale = ignoreTimeScale };
            tween.AddOnChangedCallback(c => Events.Add(label + "=" + Show(c)));
            return tween;
        }

        [Test]
        public void TheModesKeepTheChannelsTheyDoNotMove()
        {
            var cases = new[] {
                new { mode = ColorTween.ColorTweenMode.All, expected = "t=0.5,0.5,0,0.5" },
                new { mode = ColorTween.ColorTweenMode.RGB, expected = "t=0.5,0.5,0,1" },
                new { mode = ColorTween.ColorTweenMode.Alpha, expected = "t=1,0,0,0.5" },
            };
            foreach (var row in cases)
            {
                ColorTween tween = Logged("t", new Color(1, 0, 0, 1), new Color(0, 1, 0, 0), 1);
                tween.tweenMode = row.mode;
                tween.TweenValue(0.5f);
                Assert.AreEqual(row.expected, Events.Take(), row.mode.ToString());
            }
            var silent = new ColorTween { duration = 1 };
            Assert.IsFalse(silent.ValidTarget());
            silent.TweenValue(0.5f);
            Assert.AreEqual(1.0, silent.GetDuration(), 0);
        }

        [Test]
        public void ARunnerWithoutAHostOnlyWarns()
        {
            var runner = new TweenRunner<ColorTween>();
            runner.StartTween(Logged("t", Color.black, Color.white, 0));
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual("Warning: Coroutine container not configured... did you forget to call Init?", TakeLog());
        }

        [Test]
        public void AZeroDurationAndAnInactiveHostApplyTheEndAtOnce()
        {
            var host = Add<TweenHost>(Make("host"));
            var runner = new TweenRunner<ColorTween>();
            runner.Init(host);
            runner.StartTween(Logged("zero", Color.black, Color.white, 0));
            Assert.AreEqual("zero=1,1,1,1", Events.Take());

            host.gameObject.SetActive(false);
            runner.StartTween(Logged("asleep", Color.black, Color.white, 1));
            Assert.AreEqual("asleep=1,1,1,1", Events.Take());
            host.gameObject.SetActive(true);
            World.Frame();
            World.Frame();
            Assert.AreEqual("", Events.Take());
        }

        [Test]
        public void ASecondFadeStopsTheFirstWhereItWas()
        {
            var host = Add<TweenHost>(Make("host"));
            var runner = new TweenRunner<ColorTween>();
            runner.Init(host);
            runner.StartTween(Logged("first", Color.black, Color.white, 0.1f));
            World.Frame();
            World.Frame();
            string first = Events.Take();
            Assert.IsTrue(first.StartsWith("first="), first);
            Assert.IsFalse(first.Contains("first=1,1,1,1"), first);

            runner.StartTween(Logged("second", new Color(0, 0, 1, 1), new Color(0, 0, 0, 1), 0.04f));
            for (int i = 0; i < 10; ++i)
                World.Frame();
            string second = Events.Take();
            Assert.IsFalse(second.Contains("first"), second);
            Assert.IsTrue(second.StartsWith("second="), second);
            Assert.IsTrue(second.EndsWith("second=0,0,0,1"), second);
        }

        [Test]
        public void TimeScaleZeroHoldsOnlyScaledFades()
        {
            float previous = Time.timeScale;
            try
            {
                Time.timeScale = 0;
                var scaledHost = Add<TweenHost>(Make("scaled"));
                var realHost = Add<TweenHost>(Make("real"));
                var scaled = new TweenRunner<ColorTween>();
                scaled.Init(scaledHost);
                var real = new TweenRunner<ColorTween>();
                real.Init(realHost);
                World.Frame();
                scaled.StartTween(Logged("scaled", Color.black, Color.white, 0.05f));
                real.StartTween(Logged("real", Color.black, Color.white, 0.05f, true));
                Events.Take();
                for (int i = 0; i < 6; ++i)
                    World.Frame();
                string log = Events.Take();
                Assert.IsTrue(log.Contains("real=1,1,1,1"), log);
                Assert.IsFalse(log.Contains("scaled=1,1,1,1"), log);
                Assert.IsTrue(log.Contains("scaled=0,0,0,1"), log);
            }
            finally
            {
                Time.timeScale = previous;
            }
        }
    }
}
