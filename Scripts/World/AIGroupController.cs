using VantuEngine;

// Runs the decisions of every computer-driven character of the scene from
// one place, on top of each character's own.
public class AIGroupController : ScriptBehaviour
{
    public AICharacterController[] ai;

    void Start() {}

    void Update()
    {
        if (Network.isClient)
            return;
        Object[] found = FindObjectsOfType(typeof(AICharacterController));
        ai = new AICharacterController[found.Length];
        for (int i = 0; i < found.Length; ++i)
            ai[i] = (AICharacterController)found[i];
        foreach (AICharacterController controller in ai)
            if (controller && controller.character)
                controller.Decide(false);
    }
}
