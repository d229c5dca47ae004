using VantuEngine;

// The host's time of day and tree fellings, sent to the clients. Only the
// server's calls are taken: a client could otherwise set everybody's time,
// fell or regrow everybody's trees, or replay a list of its own.
public partial class SceneManager
{
    DayNightCycle dayNight;
    TreesManager Trees;

    void Start()
    {
        Trees = FindObjectOfType<TreesManager>();
    }

    void Update()
    {
        if (!dayNight)
            dayNight = FindObjectOfType<DayNightCycle>();
        if (Network.isServer && dayNight && networkViewer)
            networkViewer.RPC("dayTimeUpdate", RPCMode.Others, dayNight.Timer);
    }

    public void ResetAllTrees()
    {
        if (Network.isServer && networkViewer)
            networkViewer.RPC("resetAllTrees", RPCMode.All);
    }

    public void SendRemovedTreeIndex(int index)
    {
        if (Network.isServer && networkViewer)
            networkViewer.RPC("sendRemovedTreeIndex", RPCMode.Others, index);
    }

    bool FindTrees()
    {
        if (!Trees)
            Trees = FindObjectOfType<TreesManager>();
        return Trees;
    }

    [RPC]
    void dayTimeUpdate(float time, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "dayTimeUpdate") && dayNight)
            dayNight.Timer = time;
    }

    [RPC]
    void resetAllTrees(NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "resetAllTrees") && FindTrees())
            Trees.ResetTrees();
    }

    [RPC]
    void sendRemovedTreeIndex(int index, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "sendRemovedTreeIndex") && FindTrees())
            Trees.RemoveATrees(index);
    }

    // The answer goes to every other peer, not only to the one that asked.
    [RPC]
    void UpdateRemovedTrees()
    {
        if (FindTrees() && Network.isServer && networkViewer)
            networkViewer.RPC("getRemovedIndex", RPCMode.Others, Trees.GetRemovedTrees());
    }

    [RPC]
    void getRemovedIndex(string indexremoved, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "getRemovedIndex") && FindTrees())
            Trees.UpdateRemovedTrees(indexremoved);
    }
}
