using System.Collections;
using System.Globalization;
using VantuEngine;

// The meadow's terrain as a player meets it: the character lands on the
// ground and, walking out of the flat camp onto the hills, keeps its feet on
// the heightmap's surface (every position along the walk is logged); a tree
// hit until it falls leaves the terrain's trees and drops wood that goes
// into the inventory and the character's saved record. The character's and
// the level's sounds are the writer's clips. Logs its checks as the
// behaviour run does.
public class MeadowTerrainDriver : SmokeRunDriver
{
    static string Text(float value)
    {
        return value.ToString("F2", CultureInfo.InvariantCulture);
    }

    // The terrain's surface under a point, from its collider alone.
    static bool GroundAt(Vector3 position, out float height)
    {
        RaycastHit hit;
        height = 0;
        if (!Physics.Raycast(new Vector3(position.x, 200, position.z), Vector3.down, out hit, 400,
                             LayerMask.GetMask("Ground")))
            return false;
        height = hit.point.y;
        return true;
    }

    protected override IEnumerator Run()
    {
        yield return null;
        yield return StartCoroutine(EnterSinglePlayer("meadow", "walker"));
        CharacterSystem character = Character;
        Terrain terrain = Terrain.activeTerrain;
        Expect("the meadow spawns the character on a terrain", true, (bool)character && (bool)terrain);
        if (character)
            CheckSounds(character);
        if (character && terrain)
        {
            yield return StartCoroutine(Walk(character));
            yield return StartCoroutine(FellTree(character, terrain));
        }
        Finish();
    }

    // The clips the writer synthesised reach the scripts that play them.
    void CheckSounds(CharacterSystem character)
    {
        CharacterFootStep steps = character.GetComponent<CharacterFootStep>();
        bool footsteps = steps && steps.FoodSteps.Length == 2 && (bool)character.GetComponent<AudioSource>();
        foreach (AudioClip clip in footsteps ? steps.FoodSteps : new AudioClip[0])
            footsteps = footsteps && clip && Mathf.Abs(clip.length - 0.15f) < 0.01f;
        Expect("the character's footsteps are two short clips on its audio source", true, footsteps);
        Expect("the character's hits sound", true, character.DamageSound.Count == 1 && (bool)character.DamageSound[0]);
        AudioSource air = null;
        foreach (Object found in FindObjectsOfType(typeof(AudioSource)))
            if (found.name == "Wind")
                air = (AudioSource)found;
        Expect("the meadow has its wind", true, (bool)air);
    }

    IEnumerator Walk(CharacterSystem character)
    {
        yield return StartCoroutine(Seconds(2));
        CharacterController controller = character.GetComponent<CharacterController>();
        float ground;
        bool found = GroundAt(character.transform.position, out ground);
        float feet = character.transform.position.y - controller.height * 0.5f;
        Expect("the character lands on the terrain", true, found && Mathf.Abs(feet - ground) < 0.3f);
        // Out of the camp towards +x, about 4 units a second, onto the hills.
        float low = float.MaxValue, high = float.MinValue, worst = 0;
        for (int step = 0; step < 600; ++step)
        {
            controller.Move(new Vector3(4, 0, 0) * Time.deltaTime);
            yield return null;
            if (step % 30 != 29)
                continue;
            Vector3 at = character.transform.position;
            if (!GroundAt(at, out ground))
                continue;
            feet = at.y - controller.height * 0.5f;
            Debug.Log("MeadowWalk: x " + Text(at.x) + " z " + Text(at.z) + " feet " + Text(feet) + " ground " +
                      Text(ground));
            low = Mathf.Min(low, ground);
            high = Mathf.Max(high, ground);
            worst = Mathf.Max(worst, Mathf.Abs(feet - ground));
        }
        Expect("the walk climbs the heightmap's hills", true, high - low > 1);
        Expect("the character's feet stay on the ground along the walk", true, worst < 0.5f);
    }

    IEnumerator FellTree(CharacterSystem character, Terrain terrain)
    {
        TreesManager trees = terrain.GetComponent<TreesManager>();
        TerrainData data = terrain.terrainData;
        TreeInstance[] before = data.treeInstances;
        Expect("the meadow has 20 or more trees", true, before.Length >= 20);
        Expect("the terrain's trees can be felled", true, (bool)trees);
        if (!trees || before.Length == 0)
            yield break;
        Vector3 tree = Vector3.Scale(before[0].position, data.size) + terrain.transform.position;
        ItemData log = GameRegistry.itemManager.GetItemDataByName("Wood Log");
        int logs = character.inventory.GetItemNum(log);
        // Logs lying there already (the item spawner's) are not the tree's.
        var lying = new System.Collections.Generic.HashSet<int>();
        foreach (Object found in FindObjectsOfType(typeof(ItemData)))
            lying.Add(found.GetInstanceID());
        var hit = new DamagePackage { Position = tree + new Vector3(0, 1, 0), Damage = 50, ID = "walker" };
        int hits = 0;
        while (data.treeInstances.Length == before.Length && hits < 20)
        {
            trees.OnHit(hit);
            ++hits;
            yield return null;
        }
        Expect("the tree falls after its hit points run out", 5, hits);
        Expect("the felled tree leaves the terrain", before.Length - 1, data.treeInstances.Length);
        yield return StartCoroutine(Seconds(1));
        int dropped = 0;
        foreach (Object found in FindObjectsOfType(typeof(ItemData)))
        {
            ItemData item = (ItemData)found;
            if (item.ItemID != log.ItemID || (item.transform.position - tree).magnitude > 6 ||
                lying.Contains(item.GetInstanceID()))
                continue;
            ++dropped;
            item.Pickup(character);
        }
        Expect("the tree drops its wood", trees.DropNum, dropped);
        Expect("the wood goes into the inventory", logs + dropped * log.Quantity, character.inventory.GetItemNum(log));
        PlayerSave save = FindObjectOfType<PlayerSave>();
        if (save)
            save.SavePlayer(character);
        Game.GameManager manager = GameRegistry.gameManager;
        string key = "ITEM_" + PlayerSave.RecordSuffix(manager.UserID, Application.loadedLevelName,
                                                        character.CharacterKey, manager.UserName);
        Expect("the saved record holds the wood", character.inventory.GetItemDataText(),
               save ? PlayerPrefs.GetString(key, "") : "");
    }
}
