using System.Collections.Generic;
using VantuEngine;

// Kills and deaths of the current game.
public class ScoreManager : ScriptBehaviour
{
    public readonly Dictionary<string, int> Deads = new Dictionary<string, int>();
    public readonly Dictionary<string, int> Scores = new Dictionary<string, int>();

    static void Book(Dictionary<string, int> table, int count, string id)
    {
        int old;
        table.TryGetValue(id ?? "", out old);
        table[id ?? ""] = old + count;
    }

    public void AddDead(int count, string id)
    {
        Book(Deads, count, id);
    }

    public void AddScore(int count, string id)
    {
        Book(Scores, count, id);
    }
}
