using System.Collections.Generic;
using VantuEngine;

// Freezes a dead replacement's ragdoll once it has come to rest: after
// DisableDelay seconds, as soon as its root bone is slower than 0.1.
public class RagdollReplace : ScriptBehaviour
{
    public float DisableDelay = 5;
    public GameObject RootRagdoll;
    float timeTemp;

    void Start()
    {
        timeTemp = Time.time;
        if (!RootRagdoll)
            FindRoot(gameObject);
    }

    // Depth first in child order: the first child with a rigid body ends the
    // visit of its level; a child without one is visited before its next
    // sibling, so a later find overwrites an earlier one.
    void FindRoot(GameObject dst)
    {
        var pending = new Stack<KeyValuePair<Transform, int>>();
        pending.Push(new KeyValuePair<Transform, int>(dst.transform, 0));
        while (pending.Count > 0)
        {
            KeyValuePair<Transform, int> level = pending.Pop();
            if (level.Value >= level.Key.childCount)
                continue;
            Transform child = level.Key.GetChild(level.Value);
            if (child.GetComponent<Rigidbody>())
            {
                RootRagdoll = child.gameObject;
                continue;
            }
            pending.Push(new KeyValuePair<Transform, int>(level.Key, level.Value + 1));
            pending.Push(new KeyValuePair<Transform, int>(child, 0));
        }
    }

    void Update()
    {
        if (Time.time < timeTemp + DisableDelay)
            return;
        Rigidbody body = RootRagdoll ? RootRagdoll.GetComponent<Rigidbody>() : null;
        if (RootRagdoll && body && body.velocity.sqrMagnitude > 0.01f)
            return;
        FindRigidBody(gameObject);
        Destroy(this);
    }

    void FindRigidBody(GameObject root)
    {
        var pending = new Stack<Transform>();
        var colliders = new List<Collider>();
        pending.Push(root.transform);
        while (pending.Count > 0)
        {
            Transform node = pending.Pop();
            Rigidbody body = node.GetComponent<Rigidbody>();
            if (body)
                body.isKinematic = true;
            colliders.Clear();
            node.GetComponents(colliders);
            foreach (Collider collider in colliders)
                Destroy(collider);
            for (int i = node.childCount - 1; i >= 0; --i)
                pending.Push(node.GetChild(i));
        }
    }
}
