using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace VantuSmoke
{
    public static class AllocatorProbe
    {
        // Leaves a string of garbage behind every step and keeps the list and the
        // text alive across a full collection: a collector that reclaimed a live
        // object, or an allocator that handed one block out twice, changes the answer.
        public static string Run(int count)
        {
            var squares = new List<int>();
            var text = new StringBuilder();
            for (int i = 0; i < count; ++i)
            {
                squares.Add(i * i);
                string step = i.ToString(CultureInfo.InvariantCulture) + ",";
                text.Append(step);
            }
            GC.Collect();
            long sum = 0;
            foreach (int square in squares)
                sum += square;
            return squares.Count.ToString(CultureInfo.InvariantCulture) + " " + sum.ToString(CultureInfo.InvariantCulture) +
                   " " + text.ToString().Length.ToString(CultureInfo.InvariantCulture);
        }
    }
}
