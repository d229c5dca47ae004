// Script code that listens to the fonts' texture-rebuilt notice.
using VantuEngine;

namespace Fixtures
{
    public static class FontFixtures
    {
        static string s_Seen = "";

        public static void Listen()
        {
            s_Seen = "";
            Font.textureRebuilt += OnRebuilt;
        }

        public static void Stop() { Font.textureRebuilt -= OnRebuilt; }

        public static string Seen() { return s_Seen; }

        static void OnRebuilt(Font font)
        {
            s_Seen += "rebuilt " + font.fontSize + " " + font.dynamic + " " + font.HasCharacter('A') + ";";
        }
    }
}
