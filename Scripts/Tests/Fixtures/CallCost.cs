using System.Diagnostics;

// What one hostile call costs: the processor time of the whole process
// (other programs' load does not stretch it) and how far the peak of its
// resident memory rose above what was resident before the call.
public static class CallCost
{
    public struct Cost
    {
        public double Seconds;
        public long PeakGrowth;

        public override string ToString()
        {
            return Seconds.ToString("0.000") + " s, " + (PeakGrowth >> 20) + " MiB";
        }
    }

    public static Cost Of(System.Action call)
    {
        // Writing 5 here sets the peak back to what is resident now.
        System.IO.File.WriteAllText("/proc/self/clear_refs", "5");
        long resident = StatusBytes("VmRSS:");
        System.TimeSpan start = Process.GetCurrentProcess().TotalProcessorTime;
        call();
        var cost = new Cost();
        cost.Seconds = (Process.GetCurrentProcess().TotalProcessorTime - start).TotalSeconds;
        cost.PeakGrowth = StatusBytes("VmHWM:") - resident;
        return cost;
    }

    static long StatusBytes(string field)
    {
        foreach (string line in System.IO.File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith(field))
                return long.Parse(line.Substring(field.Length).Trim().Split(' ')[0]) * 1024;
        return 0;
    }
}
