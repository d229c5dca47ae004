using System.Collections.Generic;
using System.Globalization;
using System.Text;
using VantuEngine;

// The hit points left to one tree that has been hit, by its position in the
// terrain's tree array.
[System.Serializable]
public class Logger
{
    public int index;
    public int HP;
}

// Makes a terrain's trees fellable. Hits are decided offline or on the host;
// a felled tree drops logs and its removal is passed to the clients, whose
// trees change only by the host's messages. Every ResetTime seconds all trees
// grow back. A tree is known only by its position in the terrain's current
// array, so removals are replayed in their order on the initial array.
public class TreesManager : ScriptBehaviour
{
    public int TreeHP = 200;
    public int DropNum = 10;
    public float DropArea = 3;
    public Terrain terrain;
    public float BlastArea = 0.5f;
    public GameObject WoodDrop;
    public float ResetTime = 600;
    List<int> RemovedIndexList = new List<int>();
    SceneManager sceneManage;
    List<Logger> Loggers = new List<Logger>();
    TreeInstance[] treesBackup;
    bool hitThisFrame;
    float timeTemp;

    static bool IsOffline
    {
        get {
            return !Network.isServer && !Network.isClient;
        }
    }

    TerrainData Data
    {
        get {
            return terrain ? terrain.terrainData : null;
        }
    }

    void Start()
    {
        sceneManage = FindObjectOfType<SceneManager>();
        if (sceneManage && Network.isClient)
            sceneManage.GetInitializeScene();
        if (!terrain)
            terrain = GetComponent<Terrain>();
        timeTemp = Time.time;
        BackupTree();
    }

    void Update()
    {
        hitThisFrame = false;
        if (Time.time < timeTemp + ResetTime)
            return;
        if (IsOffline)
            ResetTrees();
        else if (Network.isServer && sceneManage)
            sceneManage.ResetAllTrees();
        timeTemp = Time.time;
    }

    void OnApplicationQuit()
    {
        TerrainData data = Data;
        if (data && treesBackup != null)
            data.treeInstances = treesBackup;
    }

    public void BackupTree()
    {
        TerrainData data = Data;
        if (data)
            treesBackup = data.treeInstances;
    }

    public void ResetTrees()
    {
        RemovedIndexList.Clear();
        Loggers.Clear();
        TerrainData data = Data;
        if (data && treesBackup != null)
            data.treeInstances = treesBackup;
    }

    public void OnHit(DamagePackage package)
    {
        if (hitThisFrame || Network.isClient)
            return;
        Cuttree(package.Position, package.Damage);
        hitThisFrame = true;
    }

    public void Cuttree(Vector3 position, int damage)
    {
        TerrainData data = Data;
        if (!data)
            return;
        Terrain active = Terrain.activeTerrain;
        Vector3 origin = active ? active.transform.position : terrain.transform.position;
        int felled = StrikeTrees(data.treeInstances, data.size, origin, position, damage);
        if (felled < 0)
            return;
        Drop(position);
        RemovedIndexList.Add(felled);
        SendARemovedTree(felled);
    }

    // Every tree horizontally closer than BlastArea to the hit takes it, in
    // array order, until one runs out: the position of that one, or -1.
    public int StrikeTrees(TreeInstance[] trees, Vector3 size, Vector3 origin, Vector3 position, int damage)
    {
        if (trees == null)
            return -1;
        for (int i = 0; i < trees.Length; ++i)
        {
            Vector3 tree = Vector3.Scale(trees[i].position, size) + origin;
            tree.y = position.y;
            if (Vector3.Distance(tree, position) >= BlastArea)
                continue;
            if (LoggerApplyDamage(damage, i))
                return i;
        }
        return -1;
    }

    public bool LoggerChecker(int index)
    {
        foreach (Logger logger in Loggers)
            if (logger.index == index)
                return false;
        Loggers.Add(new Logger { index = index, HP = TreeHP });
        return true;
    }

    // The first hit on a tree only registers it with full hit points.
    public bool LoggerApplyDamage(int damage, int index)
    {
        if (LoggerChecker(index))
            return false;
        foreach (Logger logger in Loggers)
        {
            if (logger.index != index)
                continue;
            logger.HP -= damage;
            return logger.HP <= 0;
        }
        return false;
    }

    public void Drop(Vector3 position)
    {
        if (!WoodDrop || Network.isClient)
            return;
        for (int i = 0; i < DropNum; ++i)
        {
            float x = Random.Range(-DropArea, DropArea);
            float z = Random.Range(-DropArea, DropArea);
            Vector3 ground = DetectGround(position + new Vector3(x, 0, z));
            if (Network.isServer)
                Network.Instantiate(WoodDrop, ground, WoodDrop.transform.rotation, 2);
            else
                Instantiate(WoodDrop, ground, WoodDrop.transform.rotation);
        }
    }

    public Vector3 DetectGround(Vector3 position)
    {
        RaycastHit hit;
        if (Physics.Raycast(position, Vector3.down, out hit, 1000))
            return hit.point;
        return position;
    }

    public void SendARemovedTree(int index)
    {
        if (Network.isClient)
            return;
        RemoveATrees(index);
        if (Network.isServer && sceneManage)
            sceneManage.SendRemovedTreeIndex(index);
    }

    public void RemoveATrees(int index)
    {
        TerrainData data = Data;
        if (!data)
            return;
        TreeInstance[] rest = WithoutTree(data.treeInstances, index);
        if (rest == null)
            return;
        data.treeInstances = rest;
        ForgetTree(index);
    }

    // The trees that moved down into the removed one's place keep their own
    // records: the removed tree's record goes and those above move down with
    // their trees, so no tree inherits another's used-up hit points.
    public void ForgetTree(int index)
    {
        for (int i = Loggers.Count - 1; i >= 0; --i)
        {
            if (Loggers[i].index == index)
                Loggers.RemoveAt(i);
            else if (Loggers[i].index > index)
                --Loggers[i].index;
        }
    }

    // The array without the element at index, in order; none when index is
    // outside it.
    public static TreeInstance[] WithoutTree(TreeInstance[] trees, int index)
    {
        if (trees == null || index < 0 || index >= trees.Length)
            return null;
        var rest = new TreeInstance[trees.Length - 1];
        System.Array.Copy(trees, 0, rest, 0, index);
        System.Array.Copy(trees, index + 1, rest, index, trees.Length - index - 1);
        return rest;
    }

    public string GetRemovedTrees()
    {
        var text = new StringBuilder();
        foreach (int index in RemovedIndexList)
            text.Append(index.ToString(CultureInfo.InvariantCulture)).Append(',');
        return text.ToString();
    }

    // The decimal pieces of a removed-index text, at most limit of them: no
    // more trees can be felled than the terrain had, so a longer list comes
    // from a peer that is not replaying a real game.
    public static List<int> ParseRemovedIndex(string text, int limit)
    {
        var list = new List<int>();
        if (string.IsNullOrEmpty(text))
            return list;
        int start = 0;
        while (start <= text.Length && list.Count < limit)
        {
            int end = text.IndexOf(',', start);
            if (end < 0)
                end = text.Length;
            int value;
            if (end > start && int.TryParse(text.Substring(start, end - start), NumberStyles.Integer,
                                            CultureInfo.InvariantCulture, out value))
                list.Add(value);
            start = end + 1;
        }
        return list;
    }

    // The trees left after removing the listed positions one after the other.
    public static TreeInstance[] Replay(TreeInstance[] trees, List<int> removed)
    {
        TreeInstance[] current = trees ?? new TreeInstance[0];
        foreach (int index in removed)
        {
            TreeInstance[] rest = WithoutTree(current, index);
            if (rest != null)
                current = rest;
        }
        return current;
    }

    public void UpdateRemovedTrees(string indexremoved)
    {
        TerrainData data = Data;
        if (!data)
            return;
        TreeInstance[] current = data.treeInstances;
        int initial = treesBackup != null ? treesBackup.Length : current != null ? current.Length : 0;
        RemovedIndexList.Clear();
        RemovedIndexList.AddRange(ParseRemovedIndex(indexremoved, initial));
        current = Replay(current, RemovedIndexList);
        data.treeInstances = current;
    }
}
