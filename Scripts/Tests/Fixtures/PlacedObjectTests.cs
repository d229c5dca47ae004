using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using VantuEngine;
using Object = VantuEngine.Object;

// Spawn markers, region spawners, unique ids and the placed-object save
// texts over a one-item catalogue whose marker creates a crate.
public static class PlacedObjectTests
{
    static GameTestDriver s_Driver;
    static readonly List<GameObject> s_Made = new List<GameObject>();

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    static GameObject Make(string name, Vector3 position)
    {
        var made = new GameObject(name);
        made.transform.position = position;
        s_Made.Add(made);
        return made;
    }

    // An empty string made by managed code over a freed string's memory: the
    // runtime's Boehm allocator leaves its terminator as it found it, so the
    // first-character slot still holds the old text (an item's copied keys
    // were such a string and the placing area refused them now and then).
    static string UnterminatedEmptyString()
    {
        string found = string.Copy("");
        for (int round = 0; round < 50 && string.CompareOrdinal(found, "") == 0; ++round)
        {
            var garbage = new string[256];
            for (int i = 0; i < 20000; ++i)
                garbage[i % garbage.Length] = string.Copy("tt");
            garbage = null;
            System.GC.Collect();
            for (int i = 0; i < 1000 && string.CompareOrdinal(found, "") == 0; ++i)
                found = string.Copy("");
        }
        return found;
    }

    static string QuotedKeys(string[] keys)
    {
        return "[" + string.Join(",", Array.ConvertAll(keys, key => "\"" + key + "\"")) + "]";
    }

    static List<ObjectPlacing> PlacedWith(string uidPrefix)
    {
        var found = new List<ObjectPlacing>();
        foreach (Object placed in Object.FindObjectsOfType(typeof(ObjectPlacing)))
            if (((ObjectPlacing)placed).ItemUID.StartsWith(uidPrefix))
                found.Add((ObjectPlacing)placed);
        return found;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        var epoch = new DateTime(1970, 1, 1, 8, 0, 0, DateTimeKind.Utc);
        // (seconds after the epoch, game time, random, id)
        var ids = new[] {
            new object[] { 16.4, 1.5, 255, "10-16E360-FF" },
            new object[] { 16.6, 2147.483647, 0, "11-7FFFFFFF-0" },
            new object[] { 0.0, 2147.483648, 1, "0-80000000-1" },
            new object[] { 0.0, 5000.0, 999999999, "0-2A05F200-3B9AC9FF" },
        };
        foreach (object[] row in ids)
            Expect("unique id at game time " + row[1], row[3],
                   UniqueID.Make(epoch.AddSeconds((double)row[0]), (double)row[1], (int)row[2]));
        string fresh = ObjectSpawn.GetUniqueID();
        string[] parts = fresh.Split('-');
        bool form = parts.Length == 3;
        foreach (string part in parts)
            form &= part.Length > 0 && (part == "0" || part[0] != '0') && part.ToUpperInvariant() == part &&
                    Uri.IsHexDigit(part[part.Length - 1]);
        Expect("a new unique id has three upper-case hex parts: " + fresh, true, form);

        // Key matching: (item keys, area keys, result).
        var keys = new[] {
            new object[] { new[] { "b" }, new[] { "a", "b" }, true },
            new object[] { new string[0], new[] { "" }, false },
            new object[] { new string[0], new string[0], true },
            new object[] { new[] { "a" }, new[] { "A" }, false },
            new object[] { new[] { "" }, new[] { "" }, true },
            new object[] { new[] { UnterminatedEmptyString() }, new[] { "" }, true },
        };
        PlacingArea area = Make("Key Area", new Vector3(0, -800, 0)).AddComponent<PlacingArea>();
        foreach (object[] row in keys)
        {
            area.KeyPair = (string[])row[1];
            Expect("keys " + QuotedKeys((string[])row[0]) + " on an area of " + QuotedKeys((string[])row[1]) +
                       (ReferenceEquals(row, keys[keys.Length - 1]) ? " (an unterminated empty key)" : ""),
                   row[2], area.KeyPairChecker((string[])row[0]));
        }

        // Offline a marker hands the created object the saved id, or the one
        // GenItemUID made; a marker without an object only goes.
        GameObject crate = Make("Saved Crate Prefab", new Vector3(0, -950, 0));
        crate.AddComponent<ObjectPlacing>();
        GameObject markerPrefab = Make("Crate Marker Prefab", new Vector3(0, -950, 0));
        markerPrefab.AddComponent<ObjectSpawn>().Item = crate;
        var saved = (GameObject)Object.Instantiate(markerPrefab, new Vector3(1, -800, 1), Quaternion.identity);
        saved.SendMessage("SetItemID", "IT7", SendMessageOptions.RequireReceiver);
        saved.SendMessage("SetItemUID", "T-SAVED", SendMessageOptions.RequireReceiver);
        var generated = (GameObject)Object.Instantiate(markerPrefab, new Vector3(2, -800, 1), Quaternion.identity);
        generated.SendMessage("SetItemID", "IT7", SendMessageOptions.RequireReceiver);
        generated.SendMessage("GenItemUID", SendMessageOptions.RequireReceiver);
        string madeUID = generated.GetComponent<ObjectSpawn>().ItemUID;
        GameObject empty = Make("Empty Marker", new Vector3(3, -800, 1));
        empty.AddComponent<ObjectSpawn>();
        yield return null;
        yield return null;
        List<ObjectPlacing> kept = PlacedWith("T-SAVED");
        Expect("a saved id comes back exactly", 1, kept.Count);
        if (kept.Count == 1)
            Expect("with its item id and place", "IT7 " + new Vector3(1, -800, 1),
                   kept[0].ItemID + " " + kept[0].transform.position);
        Expect("the markers go once they made their objects", true, !saved && !generated && !empty);
        Expect("GenItemUID gives the object a new id", 1,
               madeUID.Split('-').Length == 3 ? PlacedWith(madeUID).Count : 0);
        foreach (ObjectPlacing placed in PlacedWith(""))
            if (placed.ItemID == "IT7")
                s_Made.Add(placed.gameObject);

        // The save texts of three objects, then the same three back in order;
        // a two-number position gives the origin and a three-number rotation
        // the identity; numbers that do not parse or are not finite read as 0.
        var three = new ObjectPlacing[3];
        for (int i = 0; i < 3; i++)
        {
            ObjectPlacing placed =
                Make("Placed " + i, new Vector3(i + 0.5f, -810, -2.25f)).AddComponent<ObjectPlacing>();
            placed.transform.rotation = Quaternion.Euler(0, 90 * i, 0);
            placed.ItemID = "IT7";
            placed.ItemUID = "T-ROUND-" + i;
            three[i] = placed;
        }
        string[] texts = SceneSave.Texts(three);
        Expect("the id text", "IT7,IT7,IT7,", texts[0]);
        Expect("the unique-id text", "T-ROUND-0,T-ROUND-1,T-ROUND-2,", texts[1]);
        Expect("the position text", "0.5,-810,-2.25|1.5,-810,-2.25|2.5,-810,-2.25|", texts[2]);
        Expect("the rotation text starts with the identity", true, texts[3].StartsWith("0,0,0,1|0,"));
        Expect("no objects give four empty texts", "|||", string.Join("|", SceneSave.Texts(new ObjectPlacing[0])));
        foreach (ObjectPlacing placed in three)
            placed.ItemUID = "T-OLD";
        var catalogueItem = Make("Crate Kind", new Vector3(0, -950, 0)).AddComponent<ItemData>();
        catalogueItem.ItemName = "Crate Kind";
        FPSItemPlacing view = Make("Crate Kind View", new Vector3(0, -950, 0)).AddComponent<FPSItemPlacing>();
        // A marker in the scene makes its object at its first frame and goes:
        // the loader's template is made in the frame it is used.
        GameObject loaderMarker = Make("Loader Marker Prefab", new Vector3(0, -950, 0));
        loaderMarker.AddComponent<ObjectSpawn>().Item = crate;
        view.Item = loaderMarker;
        catalogueItem.ItemFPS = view;
        ItemManager catalogue = Make("Placed Catalogue", new Vector3(0, -950, 0)).AddComponent<ItemManager>();
        catalogue.ItemsList = new List<ItemData> { catalogueItem };
        catalogue.AssignIDs();
        SceneSave.Place(catalogue, texts[0].Replace("IT7", "IT0"), texts[1], texts[2], texts[3]);
        SceneSave.Place(catalogue, "IT0,IT0,IT0,IT9,,", "T-BAD-0,T-BAD-1,T-BAD-2,T-BAD-3",
                        "1,2|x,NaN,Infinity|4,5,6|7,8,9|", "0,0,0|0,0,0,1|0,0,0,1|");
        yield return null;
        yield return null;
        List<ObjectPlacing> back = PlacedWith("T-ROUND-");
        back.Sort((a, b) => a.ItemUID.CompareTo(b.ItemUID));
        string came = "";
        foreach (ObjectPlacing placed in back)
            came += placed.ItemID + " " + placed.ItemUID + " " + placed.transform.position + " " +
                    Mathf.RoundToInt(placed.transform.rotation.eulerAngles.y) + "; ";
        Expect("three objects come back",
               "IT0 T-ROUND-0 (0.5, -810.0, -2.3) 0; IT0 T-ROUND-1 (1.5, -810.0, -2.3) 90; " +
                   "IT0 T-ROUND-2 (2.5, -810.0, -2.3) 180; ",
               came);
        List<ObjectPlacing> bad = PlacedWith("T-BAD-");
        bad.Sort((a, b) => a.ItemUID.CompareTo(b.ItemUID));
        var badText = new List<string>();
        foreach (ObjectPlacing placed in bad)
            badText.Add(placed.ItemUID + " " + placed.transform.position + " " + placed.transform.rotation);
        Expect(
            "short and non-finite numbers",
            "T-BAD-0 (0.0, 0.0, 0.0) (0.0, 0.0, 0.0, 1.0)|T-BAD-1 (0.0, 0.0, 0.0) (0.0, 0.0, 0.0, 1.0)|T-BAD-2 (4.0, 5.0, 6.0) (0.0, 0.0, 0.0, 1.0)",
            string.Join("|", badText.ToArray()));
        foreach (ObjectPlacing placed in PlacedWith(""))
            if (placed.ItemID == "IT0" || placed.ItemID == "IT7")
                s_Made.Add(placed.gameObject);

        // Clearing keeps the unique ids; another level's keys are its own.
        string level = Application.loadedLevelName;
        var before = new Dictionary<string, string>();
        foreach (string key in new[] { "OBJID", "OBJUID", "OBJPOS", "OBJROT" })
            before[key] = PlayerPrefs.GetString(level + key, "");
        SceneSave save = Make("Test Scene Save", new Vector3(0, -950, 0)).AddComponent<SceneSave>();
        save.AutoSave = false;
        save.SaveObjectPlacing();
        Expect("a save lists this level's placed objects", true,
               PlayerPrefs.GetString(level + "OBJUID", "").Contains("T-OLD,"));
        Expect("under the level's own keys", false, PlayerPrefs.GetString("elsewhereOBJUID", "").Contains("T-OLD"));
        save.ClearObjectPlacing();
        Expect("clearing empties ids, positions and rotations", "||",
               PlayerPrefs.GetString(level + "OBJID", "x") + "|" + PlayerPrefs.GetString(level + "OBJPOS", "x") + "|" +
                   PlayerPrefs.GetString(level + "OBJROT", "x"));
        Expect("clearing keeps the unique ids", true, PlayerPrefs.GetString(level + "OBJUID", "").Contains("T-OLD,"));
        foreach (KeyValuePair<string, string> key in before)
            PlayerPrefs.SetString(level + key.Key, key.Value);

        // 100,000 stored objects: the first of them up to the level's cap
        // come back, in time that does not grow with the rest.
        var stored = new[] { new StringBuilder(), new StringBuilder(), new StringBuilder(), new StringBuilder() };
        for (int i = 0; i < 100000; i++)
        {
            stored[0].Append("IT0,");
            stored[1].Append("T-CAP-").Append(i).Append(',');
            stored[2].Append(i % 100 * 4).Append(",-870,").Append(i / 100 * 4).Append('|');
            stored[3].Append("0,0,0,1|");
        }
        // The first marker made its object and went: a new one, used in the frame it is made.
        GameObject capMarker = Make("Capped Marker Prefab", new Vector3(0, -950, 0));
        capMarker.AddComponent<ObjectSpawn>().Item = crate;
        view.Item = capMarker;
        int handed = 0;
        CallCost.Cost cost = CallCost.Of(() => handed = SceneSave.Place(catalogue, stored[0].ToString(), stored[1].ToString(),
                                                                        stored[2].ToString(), stored[3].ToString()));
        Expect("100,000 stored objects hand the cap to the catalogue", SceneSave.MaxPlacedObjects, handed);
        Expect("100,000 stored objects are placed at once (" + cost + ")", true, cost.Seconds < 2);
        yield return null;
        yield return null;
        List<ObjectPlacing> capped = PlacedWith("T-CAP-");
        Expect("100,000 stored objects make the cap's objects", SceneSave.MaxPlacedObjects, capped.Count);
        foreach (ObjectPlacing placed in capped)
            s_Made.Add(placed.gameObject);
        save.SaveObjectPlacing();
        Expect("a save keeps no more than the cap", SceneSave.MaxPlacedObjects,
               PlayerPrefs.GetString(level + "OBJID", "").Split(',').Length - 1);
        foreach (KeyValuePair<string, string> key in before)
            PlayerPrefs.SetString(level + key.Key, key.Value);

        yield return driver.StartCoroutine(Spawner());
        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
        yield return null;
    }

    static IEnumerator Spawner()
    {
        GameObject pebble = Make("Spawned Pebble Prefab", new Vector3(0, -950, 0));
        pebble.AddComponent<ObjectPlacing>().ItemUID = "T-PEBBLE";
        ObjectsSpawner spawner = Make("Region Spawner", new Vector3(500, -820, 0)).AddComponent<ObjectsSpawner>();
        spawner.transform.localScale = new Vector3(1.5f, 1, 1.9f);
        spawner.Obj = new[] { pebble };
        spawner.timeSpawn = 0;
        for (int frame = 0; frame < 6; frame++)
            yield return null;
        List<ObjectPlacing> made = PlacedWith("T-PEBBLE");
        made.RemoveAll(p => p.gameObject == pebble);
        Expect("a spawner fills up to ObjMax", 3, made.Count);
        bool centred = true;
        foreach (ObjectPlacing placed in made)
            centred &= placed.transform.position == spawner.transform.position;
        Expect("a narrow region and nothing below keep the spawner's place", true, centred);
        if (made.Count > 0)
            Object.Destroy(made[0].gameObject);
        yield return null;
        yield return null;
        List<ObjectPlacing> refilled = PlacedWith("T-PEBBLE");
        refilled.RemoveAll(p => p.gameObject == pebble);
        Expect("a freed place is filled at the next attempt", 3, refilled.Count);
        foreach (ObjectPlacing placed in refilled)
            s_Made.Add(placed.gameObject);
    }
}
