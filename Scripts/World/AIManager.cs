using System;
using System.Collections.Generic;
using VantuEngine;

// One tag's objects as last found.
[Serializable]
public class AITarget
{
    public string Tag;
    public GameObject[] Targets;
}

// Keeps, per tag, the scene's objects that carry it, refreshed every
// LoopInterval seconds; a tag that matches nothing keeps its last array.
public class AIManager : ScriptBehaviour
{
    public List<AITarget> TargetObject;
    float timeTemp;
    public float LoopInterval = 0.1f;

    void Start() { TargetObject = new List<AITarget>(); }

    void Update()
    {
        if (Time.time >= timeTemp + LoopInterval)
        {
            Loop();
            timeTemp = Time.time;
        }
    }

    public void Loop()
    {
        if (TargetObject == null)
            return;
        foreach (AITarget entry in TargetObject)
        {
            GameObject[] found = GameObject.FindGameObjectsWithTag(entry.Tag);
            if (found != null && found.Length > 0)
                entry.Targets = found;
        }
    }

    public void Searching(string[] tags)
    {
        if (TargetObject == null)
            TargetObject = new List<AITarget>();
        foreach (string tag in tags)
        {
            if (checking(tag))
                continue;
            Debug.Log("Add new target");
            TargetObject.Add(new AITarget { Tag = tag });
        }
    }

    public bool checking(string tag) { return TargetObject != null && TargetObject.Exists(entry => entry.Tag == tag); }

    public GameObject[] GetTargets(string targettag)
    {
        AITarget entry = TargetObject != null ? TargetObject.Find(e => e.Tag == targettag) : null;
        return entry != null ? entry.Targets : null;
    }
}
