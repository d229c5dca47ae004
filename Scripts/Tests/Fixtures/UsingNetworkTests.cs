using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// Placing and projectiles between a host and a client over loopback, with
// the game's own network prefabs (the box's spawn marker, the stone):
// markers made on the host keep a given id or get one the host makes, a
// marker made by a client reaches the host with the prefab's ids; only the
// host's copy of a stone counts its lifetime and renames its owner; a
// client's forged "PositionUpdate" is refused; a client's placed-object save
// neither writes nor reads its keys.
public static class UsingNetworkTests
{
    const string Level = "networktest";
    static readonly Vector3 HostSaved = new Vector3(20, 1, 20), HostFresh = new Vector3(22, 1, 20),
                            FromClient = new Vector3(24, 1, 20);

    static GameObject Marker()
    {
        ItemManager catalogue = GameRegistry.itemManager;
        ItemData box = catalogue ? catalogue.GetItemDataByName("Box") : null;
        FPSItemPlacing view = box && box.ItemFPS ? box.ItemFPS.GetComponent<FPSItemPlacing>() : null;
        return view ? view.Item : null;
    }

    static GameObject Stone()
    {
        ItemManager catalogue = GameRegistry.itemManager;
        ItemData stone = catalogue ? catalogue.GetItemDataByName("Stone") : null;
        FPSItemThrow view = stone && stone.ItemFPS ? stone.ItemFPS.GetComponent<FPSItemThrow>() : null;
        return view ? view.Item : null;
    }

    static ObjectPlacing PlacedAt(Vector3 position)
    {
        foreach (Object found in Object.FindObjectsOfType(typeof(ObjectPlacing)))
            if (Vector3.Distance(((ObjectPlacing)found).transform.position, position) < 0.01f)
                return (ObjectPlacing)found;
        return null;
    }

    // The host's own markers are checked and their boxes gone before the
    // client looks at the level's storage box.
    public static IEnumerator PrepareOnHost(GameTestDriver driver)
    {
        GameObject marker = Marker();
        GameObject stone = Stone();
        driver.Expect("host: the box's marker and the stone are the game's", "BoxMarker ThrownStone",
                      (marker ? marker.name : "none") + " " + (stone ? stone.name : "none"));
        if (!marker || !stone)
            yield break;
        var saved = (GameObject)Network.Instantiate(marker, HostSaved, Quaternion.identity, 2);
        saved.SendMessage("SetItemID", "IT5", SendMessageOptions.DontRequireReceiver);
        saved.SendMessage("SetItemUID", "T-HOST-SAVED", SendMessageOptions.DontRequireReceiver);
        Network.Instantiate(marker, HostFresh, Quaternion.identity, 2);
        yield return null;
        yield return null;
        ObjectPlacing kept = PlacedAt(HostSaved), fresh = PlacedAt(HostFresh);
        driver.Expect("host: a marker keeps the id it was given", "IT5 T-HOST-SAVED",
                      kept ? kept.ItemID + " " + kept.ItemUID : null);
        driver.Expect("host: a marker without an id gets one of three parts", 3,
                      fresh ? fresh.ItemUID.Split('-').Length : 0);
        driver.Expect("host: the markers go once they made their objects", true, !saved);
        foreach (ObjectPlacing placed in new[] { kept, fresh })
            if (placed)
                Network.Destroy(placed.gameObject);

        // Longer-lived here than the prefab's lifetime on the client's copy.
        var thrown = (GameObject)Network.Instantiate(stone, new Vector3(-20, 5, -20), Quaternion.identity, 3);
        Projectile own = thrown.GetComponent<Projectile>();
        own.Duration = 6;
        own.OwnerID = "host-thrower";
        thrown.GetComponent<Rigidbody>().isKinematic = true;
    }

    public static void CheckOnHost(GameTestDriver driver)
    {
        ObjectPlacing client = PlacedAt(FromClient);
        driver.Expect("host: a client's marker arrives with the prefab's item id", "IT5",
                      client ? client.ItemID : null);
        driver.Expect("host: and a unique id the host made", true,
                      client && client.ItemUID != "T-CLIENT" && client.ItemUID.Split('-').Length == 3);
        if (client)
            Network.Destroy(client.gameObject);
    }

    static IEnumerator WaitFor(System.Func<bool> condition, float seconds)
    {
        float until = Time.realtimeSinceStartup + seconds;
        while (!condition() && Time.realtimeSinceStartup < until)
            yield return null;
    }

    static Projectile CopyOfHostStone()
    {
        foreach (Object found in Object.FindObjectsOfType(typeof(Projectile)))
            if (((Projectile)found).name.StartsWith("ThrownStone"))
                return (Projectile)found;
        return null;
    }

    public static IEnumerator StoneOnClient(GameTestDriver driver)
    {
        Projectile copy = null;
        yield return driver.StartCoroutine(WaitFor(() => (copy = CopyOfHostStone()) != null, 10));
        driver.Expect("client: the host's stone arrives", true, (bool)copy);
        if (copy)
        {
            // Forged twice: the host warns once.
            NetworkView view = copy.GetComponent<NetworkView>();
            for (int i = 0; i < 2; i++)
                view.RPC("PositionUpdate", RPCMode.Server, new Vector3(50, 5, 50), Quaternion.identity, "forged");
            yield return driver.StartCoroutine(WaitFor(() => copy.OwnerID == "host-thrower", 10));
            driver.Expect("client: the owner's PositionUpdate names the thrower", "host-thrower", copy.OwnerID);
            // Past the prefab's lifetime of 1.5 s: this copy does not end itself.
            float past = Time.time + copy.Duration + 1;
            while (Time.time < past)
                yield return null;
            driver.Expect("client: a copy outlives its lifetime until its owner ends it", true, (bool)copy);
            Explosion blast = null;
            yield return driver.StartCoroutine(WaitFor(
                () =>
                {
                    foreach (Object found in Object.FindObjectsOfType(typeof(Explosion)))
                        if (((Explosion)found).OwnerID == "host-thrower")
                            blast = (Explosion)found;
                    return blast != null;
                },
                15));
            driver.Expect("client: the owner's end leaves the blast here too", true, blast != null && !copy);
            // Had the host taken the forgery, its own updates would have
            // carried the forged place and name to this copy.
            driver.Expect("client: a forged PositionUpdate moved and renamed nothing on the host", "host-thrower True",
                          blast ? blast.OwnerID + " " + (blast.transform.position.x < 0) : null);
        }
    }

    // After the client's look at the level's storage box: the box its marker
    // makes on the host reaches it too.
    public static IEnumerator PlacingOnClient(GameTestDriver driver)
    {
        // Seeded saves of this level, which a client must neither read nor rewrite.
        PlayerPrefs.SetString(Level + "OBJID", "IT5,");
        PlayerPrefs.SetString(Level + "OBJUID", "T-CLIENT-SAVED,");
        PlayerPrefs.DeleteKey(Level + "OBJPOS");
        PlayerPrefs.DeleteKey(Level + "OBJROT");
        var holder = new GameObject("Client Scene Save");
        SceneSave save = holder.AddComponent<SceneSave>();
        save.SaveInterval = 0;

        GameObject marker = Marker();
        if (marker)
        {
            var mine = (GameObject)Network.Instantiate(marker, FromClient, Quaternion.identity, 2);
            mine.SendMessage("SetItemUID", "T-CLIENT", SendMessageOptions.DontRequireReceiver);
        }
        yield return null;
        save.SaveObjectPlacing();
        save.LoadObjectPlacing();
        save.LevelLoaded();
        for (int frame = 0; frame < 5; frame++)
            yield return null;
        driver.Expect("client: the placed-object save leaves its keys", "IT5, T-CLIENT-SAVED, False False",
                      PlayerPrefs.GetString(Level + "OBJID", "") + " " + PlayerPrefs.GetString(Level + "OBJUID", "") +
                          " " + PlayerPrefs.HasKey(Level + "OBJPOS") + " " + PlayerPrefs.HasKey(Level + "OBJROT"));
        bool loaded = false;
        foreach (Object found in Object.FindObjectsOfType(typeof(ObjectPlacing)))
            loaded |= ((ObjectPlacing)found).ItemUID == "T-CLIENT-SAVED";
        driver.Expect("client: and places nothing from them", false, loaded);
        Object.Destroy(holder);
        foreach (string key in new[] { "OBJID", "OBJUID" })
            PlayerPrefs.DeleteKey(Level + key);
    }
}
