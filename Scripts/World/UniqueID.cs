using System;
using VantuEngine;

// The game's unique ids (placed objects, saved players): the seconds since
// 1970-01-01 08:00:00 UTC, the game time in microseconds and a random
// number, each in upper-case hexadecimal, joined by "-".
public static class UniqueID
{
    static readonly DateTime Epoch = new DateTime(1970, 1, 1, 8, 0, 0, DateTimeKind.Utc);

    public static string New() { return Make(DateTime.UtcNow, Time.time, new System.Random().Next(0, 1000000000)); }

    // The microseconds pass the signed 32-bit range after about 2,147 s of
    // play: taken modulo 2^32 and written unsigned, the id keeps its form.
    public static string Make(DateTime utcNow, double gameTime, int random)
    {
        long seconds = (long)Math.Round((utcNow - Epoch).TotalSeconds);
        uint micro = unchecked((uint)(long)Math.Round(gameTime * 1000000.0));
        return string.Format("{0:X}-{1:X}-{2:X}", seconds, micro, random);
    }
}
